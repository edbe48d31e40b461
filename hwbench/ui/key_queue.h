// The operator's key queue: key codes in arrival order, appended by the input
// thread (and by test workers through ui_push_result), taken by the menu loop and
// the button waits (ui.h).
#pragma once

#include <pthread.h>

#define KEY_QUEUE_SIZE 256
// A key wait without a key ends after this many seconds.
#define KEY_WAIT_SECONDS 20

extern int key_queue[KEY_QUEUE_SIZE];
extern int key_queue_count;
extern pthread_mutex_t key_queue_lock;
extern pthread_cond_t key_queue_cond;

// The verdict of an item's worker against the item's button wait (ui.h), guarded
// by key_queue_lock: none, open (the worker may still decide), committed (it
// decided first; verdict_key is its key) or ended (the wait took a key first).
enum { VERDICT_NONE, VERDICT_OPEN, VERDICT_COMMITTED, VERDICT_ENDED };
extern int verdict_state;
extern int verdict_key;

// Takes keys until `accepted` takes one, or until a committed verdict answers
// instead (its key is returned); either way ends an open verdict.
int key_queue_wait_answer(bool (*accepted)(int key, const void* context), const void* context);

// Appends a pressed key unless KEY_QUEUE_SIZE keys wait already; the headset
// media key only marks headset_key_seen while a headset wait runs.
void key_queue_push(int code);
