/*
 * Collects the event devices it can open into one poll set and waits on them together; ev_init has
 * to fill the set before ev_get can deliver anything, and both work on the shared ev_fds and
 * ev_count.
 */
#include "display/events.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "display/ev_state.h"

struct pollfd ev_fds[EV_MAX_DEVICES];
unsigned ev_count = 0;

void ev_init(void) {
  DIR* dir = opendir("/dev/input");
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) {
    if (ev_count >= EV_MAX_DEVICES) break;
    if (strncmp(entry->d_name, "event", 5) != 0) continue;
    char path[sizeof "/dev/input/" + sizeof entry->d_name];
    snprintf(path, sizeof path, "/dev/input/%s", entry->d_name);
    int fd = open(path, O_RDONLY);
    // A device that cannot be opened is skipped, so ev_fds stays packed up to ev_count.
    if (fd < 0) continue;
    ev_fds[ev_count].fd = fd;
    ev_fds[ev_count].events = POLLIN;
    ev_fds[ev_count].revents = 0;
    ev_count++;
  }
  closedir(dir);
}

int ev_get(struct input_event* ev, int dont_wait) {
  for (;;) {
    // Timeout 0 returns at once, -1 blocks without limit.
    int ready = poll(ev_fds, ev_count, dont_wait ? 0 : -1);
    if (ready > 0) {
      for (unsigned i = 0; i < ev_count; i++) {
        if (!(ev_fds[i].revents & POLLIN)) continue;
        if (read(ev_fds[i].fd, ev, sizeof *ev) == static_cast<ssize_t>(sizeof *ev)) {
          return ev_fds[i].fd;
        }
      }
    }
    if (dont_wait) return -1;
  }
}
