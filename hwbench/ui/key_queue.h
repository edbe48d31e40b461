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

// Appends a pressed key unless KEY_QUEUE_SIZE keys wait already; the headset
// media key only marks headset_key_seen while a headset wait runs.
void key_queue_push(int code);
