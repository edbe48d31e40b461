// Plug-in modules of /vendor/lib/fxdevice: the registration records a module
// fills, the lists of what was registered, and the routing of AT-style
// commands and callbacks to them. Modules include this header.
#pragma once

#include <stddef.h>

#include "modem/chnl_modem.h"

#define ENG_MODULES_DIR "/vendor/lib/fxdevice"
#define ENG_AT_CMD_SIZE 32
#define ENG_DESC_SIZE 128
#define ENG_PENDING_DESC_SIZE 100  // descriptions are kept to 99 characters
#define ENG_MAX_EXT_RECORDS 32

// A module's command handler: answers `req` into `rsp` (64 bytes) as text.
typedef int (*eng_linuxcmd_fn)(const char* req, char* rsp);
typedef void (*eng_extra_fn)(void);

// Registration record; the module fills it. Its layout is shared with modules.
struct eng_callback {
  unsigned int data_cmd;  // command number, logged only
  unsigned char type;
  unsigned char subtype;
  char at_cmd[ENG_AT_CMD_SIZE];  // command prefix; empty matches nothing
  eng_extra_fn extra_func1;      // stored, never called
  eng_extra_fn extra_func2;      // stored, never called
  eng_linuxcmd_fn eng_linuxcmd_func;
};
static_assert(offsetof(eng_callback, type) == 4, "registration record layout");
static_assert(offsetof(eng_callback, subtype) == 5, "registration record layout");
static_assert(offsetof(eng_callback, at_cmd) == 6, "registration record layout");
static_assert(offsetof(eng_callback, extra_func1) == 40, "registration record layout");
static_assert(sizeof(eng_callback) == 40 + 3 * sizeof(eng_extra_fn), "registration record layout");

// What a module's register_fw_function gets: a callback to call with its
// description. At load time the callback records the description (and leaves
// `out` alone); through chnl_callback it hands the modem AT sender to `out`.
typedef int (*eng_desc_callback)(const char* desc, eng_at_sender* out);
struct eng_fw_record {
  eng_desc_callback callback;
};
typedef int (*eng_register_fw_fn)(eng_fw_record* rec);
typedef void (*eng_register_fn)(eng_callback* rec);
typedef void (*eng_register_ext_fn)(eng_callback* recs, int* count);

struct eng_callback_func {
  char desc[ENG_DESC_SIZE];
  eng_register_fw_fn eng_cb;
};

struct list_head {
  list_head* next;
  list_head* prev;
};

struct eng_modules {
  eng_callback callback;
  list_head node;
};

struct eng_callbacks {
  eng_callback_func callback;
  list_head node;
};

// Index of each list in the array eng_modules_load fills.
enum { ENG_LIST_MODULES = 0, ENG_LIST_CALLBACKS = 1, ENG_LIST_COUNT = 2 };

// Fixed to int: modules may pass any number, and an unknown one must reach
// chnl_send's error path as a valid value rather than as undefined behaviour.
typedef enum : int { CHNL_DIAG = 0, CHNL_AT = 1 } CHNL_TYPE;

// Loads every module of the directory and appends what it registers.
int eng_modules_load(list_head lists[ENG_LIST_COUNT]);
// New list nodes from a record; null when `type` (-1 = any) does not match or
// memory runs out.
eng_modules* get_eng_modules(eng_callback rec, int type);
eng_callbacks* get_eng_callbacks(eng_callback_func cb, int type);
int eng_callback_test(const char* desc, eng_at_sender* out);

int chnl_init();
int chnl_send(CHNL_TYPE type, const char* cmd, int len, char* resp, int resp_len);
int chnl_at_send(const char* cmd, int len, char* resp, int resp_len);
int chnl_is_support(const char* cmd);
int chnl_callback(const char* desc_text);
int chnl_select_callback(const char* what, eng_at_sender* out);
list_head* chnl_get_call_list_head();
