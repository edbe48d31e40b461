// The key queue and the waits on it.
#include "ui/key_queue.h"

#include <errno.h>
#include <linux/input.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "ui/ui.h"

// Keeps the waiting keys in a plain array with the oldest at index 0, under key_queue_lock, which
// also guards the two headset flags. key_queue_push stores a key and signals the condition that
// ui_wait_key sleeps on; wait_headset_key instead arms a flag that makes key_queue_push divert the
// media key, and polls for the mark.
int key_queue[KEY_QUEUE_SIZE];
int key_queue_count;
pthread_mutex_t key_queue_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t key_queue_cond = PTHREAD_COND_INITIALIZER;

int headset_key_wait;
int headset_key_seen;
int verdict_state = VERDICT_NONE;
int verdict_key;

namespace {

// wait_headset_key looks this many times, a millisecond apart.
const int kHeadsetPolls = 1001;
const useconds_t kHeadsetPollMicros = 1000;

// Synthetic keys of ui_push_result: back, pass, fail.
const int kResultKeys[] = {KEY_BACK, KEY_VOLUMEDOWN, KEY_POWER};
const int kResultKeyCount = sizeof(kResultKeys) / sizeof(kResultKeys[0]);

}  // namespace

void key_queue_push(int code) {
  pthread_mutex_lock(&key_queue_lock);
  if (key_queue_count < KEY_QUEUE_SIZE) {
    if (headset_key_wait && code == KEY_MEDIA) {
      headset_key_seen = 1;
    } else {
      key_queue[key_queue_count++] = code;
      pthread_cond_signal(&key_queue_cond);
    }
  }
  pthread_mutex_unlock(&key_queue_lock);
}

void ui_push_result(int index) {
  if (index >= 0 && index < kResultKeyCount) key_queue_push(kResultKeys[index]);
}

void ui_verdict_open(void) {
  pthread_mutex_lock(&key_queue_lock);
  verdict_state = VERDICT_OPEN;
  pthread_mutex_unlock(&key_queue_lock);
}

bool ui_verdict_commit(int index) {
  if (index < 0 || index >= kResultKeyCount) return false;
  pthread_mutex_lock(&key_queue_lock);
  // A pass is no verdict while pass is refused, as its key would not be taken.
  bool open = verdict_state == VERDICT_OPEN &&
              !(kResultKeys[index] == KEY_VOLUMEDOWN && pass_disabled);
  if (open) {
    // The wait answers with the key itself; none is queued, so none is left
    // over for the menu after the item.
    verdict_state = VERDICT_COMMITTED;
    verdict_key = kResultKeys[index];
    pthread_cond_broadcast(&key_queue_cond);
  }
  pthread_mutex_unlock(&key_queue_lock);
  return open;
}

int key_queue_wait_answer(bool (*accepted)(int key, const void* context), const void* context) {
  pthread_mutex_lock(&key_queue_lock);
  int key;
  for (;;) {
    // A verdict committed before the wait took a key decides, even over keys
    // pressed before it: the worker's screen already shows it.
    if (verdict_state == VERDICT_COMMITTED) {
      key = verdict_key;
      break;
    }
    if (key_queue_count > 0) {
      key = key_queue[0];
      key_queue_count--;
      memmove(key_queue, key_queue + 1, key_queue_count * sizeof(key_queue[0]));
      if (accepted(key, context)) break;
      continue;
    }
    pthread_cond_wait(&key_queue_cond, &key_queue_lock);
  }
  if (verdict_state != VERDICT_NONE) verdict_state = VERDICT_ENDED;
  pthread_mutex_unlock(&key_queue_lock);
  return key;
}

int ui_wait_key(void) {
  pthread_mutex_lock(&key_queue_lock);
  if (key_queue_count == 0) {
    timespec deadline;
    // The condition has default attributes, so its deadline is an absolute time on CLOCK_REALTIME.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += KEY_WAIT_SECONDS;
    while (key_queue_count == 0) {
      int rc = pthread_cond_timedwait(&key_queue_cond, &key_queue_lock, &deadline);
      // A key that arrives right at the deadline stays queued for the next call.
      if (rc == ETIMEDOUT) {
        pthread_mutex_unlock(&key_queue_lock);
        return KEY_WAIT_TIMEOUT;
      }
      // Woken without a key: give it the full wait again.
      if (key_queue_count == 0) deadline.tv_sec += KEY_WAIT_SECONDS;
    }
  }
  int key = key_queue[0];
  key_queue_count--;
  // The count is already lowered, so with 3 keys this moves the remaining 2, and with 1 it moves
  // nothing.
  memmove(key_queue, key_queue + 1, key_queue_count * sizeof(key_queue[0]));
  pthread_mutex_unlock(&key_queue_lock);
  return key;
}

void ui_clear_key_queue(void) {
  pthread_mutex_lock(&key_queue_lock);
  key_queue_count = 0;
  pthread_mutex_unlock(&key_queue_lock);
}

// Polls for about a second. After a timeout the wait stays armed, so a later media key is still
// diverted and makes the next call return 1 at once.
int wait_headset_key(void) {
  pthread_mutex_lock(&key_queue_lock);
  headset_key_wait = 1;
  pthread_mutex_unlock(&key_queue_lock);
  for (int i = 0; i < kHeadsetPolls; i++) {
    pthread_mutex_lock(&key_queue_lock);
    bool seen = headset_key_seen;
    if (seen) headset_key_wait = headset_key_seen = 0;
    pthread_mutex_unlock(&key_queue_lock);
    if (seen) return 1;
    usleep(kHeadsetPollMicros);
  }
  return 0;
}
