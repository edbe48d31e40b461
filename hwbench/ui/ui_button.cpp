// The operator's answer to a test: the button bar and the wait for a key that
// matches one of its buttons (or a hardware key that stands for one).
#include <linux/input.h>
#include <stddef.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "ui/key_queue.h"
#include "ui/ui.h"

namespace {

// The keys a button wait accepts, what ui_handle_button makes of each, and the
// lines both waits log for it.
struct button_key {
  int key;
  int result;
  const char* handle_log;
  const char* wait_log;
};

const button_key kButtonKeys[] = {
    {VIR_PASS, BUTTON_PASS, "%s: mmitest vir pass solved\n", "%s: mmitest VIR_PASS solved\n"},
    {KEY_VOLUMEDOWN, BUTTON_PASS, "%s: mmitest keyVD solved\n",
     "%s: mmitest KEY_VOLUMEDOWN solved\n"},
    {VIR_FAIL, BUTTON_FAIL, "%s: mmitest key vir fail solved\n", "%s: mmitest VIR_FAIL solved\n"},
    {KEY_POWER, BUTTON_FAIL, "%s: mmitest keyP solved\n", "%s: mmitest KEY_POWER solved\n"},
    {VIR_NEXT_PAGE, BUTTON_NEXT, "%s: mmitest key vir next page solved\n",
     "%s: mmitest VIR_NEXT_PAGE solved\n"},
    {KEY_VOLUMEUP, BUTTON_VOLUME_UP, "%s: mmitest keyVU solved\n",
     "%s: mmitest KEY_VOLUMEUP solved\n"},
    {KEY_BACK, BUTTON_BACK, "%s: mmitest keybk solved\n", "%s: mmitest KEY_BACK solved\n"},
};

const button_key* find_button_key(int key) {
  for (const button_key& row : kButtonKeys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

struct button_labels {
  const char* pass;
  const char* next;
  const char* fail;
};

// Whether the wait takes `key` with these labels shown. pass_disabled changes
// only together with the bar that shows it (ui_set_pass_disabled), so a refused
// pass key is one whose button is not on the screen.
bool key_accepted(int key, const void* context) {
  const button_labels* labels = static_cast<const button_labels*>(context);
  if (pass_disabled && (key == VIR_PASS || key == KEY_VOLUMEDOWN)) return false;
  if (key == VIR_PASS) return labels->pass != nullptr;
  if (key == VIR_NEXT_PAGE || key == KEY_VOLUMEUP) return labels->next != nullptr;
  if (key == VIR_FAIL) return labels->fail != nullptr;
  return find_button_key(key) != nullptr;
}

// Shows the bar and waits for an accepted key, or for the verdict of the item's
// worker if it came first; `caller` names the wait in its log line. Clears
// pass_disabled before returning.
const button_key* wait_for_button(const char* caller, const char* pass, const char* next,
                                  const char* fail) {
  if (pass != nullptr || next != nullptr || fail != nullptr) {
    // The flag is read and its bar drawn in one step against a worker's change.
    gr_screen_hold hold;
    ui_show_button(pass_disabled ? nullptr : pass, next, fail);
    gr_flip();
  }
  ui_clear_key_queue();
  FACTORY_LOGD_AS(caller, "%s: mmitest waite key\n");
  const button_labels labels = {pass, next, fail};
  int key = key_queue_wait_answer(key_accepted, &labels);
  pass_disabled = 0;
  return find_button_key(key);
}

}  // namespace

int ui_handle_button(const char* pass, const char* next, const char* fail) {
  const button_key* row = wait_for_button(__func__, pass, next, fail);
  FACTORY_LOGD(row->handle_log);
  return row->result;
}

int ui_wait_button(const char* pass, const char* next, const char* fail) {
  const button_key* row = wait_for_button(__func__, pass, next, fail);
  FACTORY_LOGD(row->wait_log);
  return row->key;
}

void ui_set_pass_disabled(int disabled, const char* pass, const char* next, const char* fail) {
  gr_screen_hold hold;
  pass_disabled = disabled;
  ui_show_button(disabled ? nullptr : pass, next, fail);
  gr_flip();
}
