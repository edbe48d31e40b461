// hwbench: the factory test program. It never returns: the phone leaves it by
// rebooting.
#include <unistd.h>

#include "factory_log.h"
#include "graphics.h"

int main() {
  FACTORY_LOGD("%s: ==== factory test start ====\n");
  // The screen; the rest of the start-up joins as its parts arrive.
  gr_init();
  for (;;) pause();
}
