// Loading of plug-in modules: each library of the module directory is opened
// and asked, through the entry points it exports, what it registers.
#include "modem/eng_modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/factory_log.h"

namespace {

// Scans the module directory, opens each library and turns what its entry points report into nodes
// on the caller's two lists. eng_modules_load drives the scan, eng_entry_path settles the path,
// and eng_register_library calls the exported functions and appends the nodes. A module's callback
// description comes back indirectly: the module calls eng_callback_test, which leaves the text in
// s_pending_desc for eng_register_library to pick up. That buffer is shared, so two loads must not
// run at once. An entry that can't be used is logged or passed over, and the scan goes on.
constexpr size_t kPathSize = 255;  // library paths are at most 254 characters
constexpr const char kRegisterSym[] = "register_this_module";
constexpr const char kRegisterExtSym[] = "register_this_module_ext";
constexpr const char kRegisterFwSym[] = "register_fw_function";

// Description a module's register_fw_function gave while it was being loaded
// (on the main thread, the only one that loads modules).
char s_pending_desc[ENG_PENDING_DESC_SIZE];

// Inserts before the head, which is the tail of the ring, so walks see nodes in load order. The
// head must already be a closed ring; for an empty one head->prev is the head itself, and the same
// four steps work.
void eng_list_append(list_head* head, list_head* node) {
  node->prev = head->prev;
  node->next = head;
  head->prev->next = node;
  head->prev = node;
}

void eng_log_record(const eng_callback& rec, int index) {
  FACTORY_LOGD_AS("eng_modules_load", "%s: %d:type:%d subtype:%d data_cmd:%d at_cmd:%s\n", index,
                  rec.type, rec.subtype, rec.data_cmd, rec.at_cmd);
}

// Appends a module node for `rec`; records come from the module, so the
// command text is cut to its field and terminated.
void eng_add_module(list_head* modules, eng_callback rec, int index) {
  // Has to precede the logging, which prints the field as a string.
  rec.at_cmd[ENG_AT_CMD_SIZE - 1] = '\0';
  eng_log_record(rec, index);
  // A type of -1 accepts every record, so null here means that memory ran out.
  eng_modules* node = get_eng_modules(rec, -1);
  if (node == nullptr) {
    FACTORY_LOGE_AS("eng_modules_load", "%s: modules is NULL[%d][%s][%d]\n");
    return;
  }
  eng_list_append(modules, &node->node);
}

int eng_list_count(list_head* head) {
  int n = 0;
  for (list_head* p = head->next; p != head; p = p->next) n++;
  return n;
}

// The library path of a directory entry, following a symbolic link (a
// relative target is taken from the directory). False when the entry is skipped.
bool eng_entry_path(const struct dirent* entry, char* path) {
  int len = snprintf(path, kPathSize, "%s/%s", ENG_MODULES_DIR, entry->d_name);
  // snprintf returns the length the full text needs, so 255 or more means that the path was cut
  // and would name another file.
  if (len < 0 || static_cast<size_t>(len) >= kPathSize) {
    FACTORY_LOGD_AS("eng_modules_load", "%s: %s/%s: path too long, skipped\n", ENG_MODULES_DIR,
                    entry->d_name);
    return false;
  }
  FACTORY_LOGD_AS("eng_modules_load", "%s: find lib path: %s\n", path);
  if (entry->d_type != DT_LNK) return true;
  char target[kPathSize + 1];
  // readlink neither terminates the text nor reports that it was cut. A result that fills all 255
  // bytes may be incomplete and is refused; a shorter one leaves room for the terminator.
  ssize_t size = readlink(path, target, kPathSize);
  if (size < 0 || static_cast<size_t>(size) >= kPathSize) {
    FACTORY_LOGE_AS("eng_modules_load", "%s: ERROR! Fail to readlink!\n[%d][%s][%d]\n");
    return false;
  }
  target[size] = '\0';
  FACTORY_LOGD_AS("eng_modules_load", "%s: %s readsize:%d lnk_path:%s\n", path,
                  static_cast<int>(size), target);
  // The link's own path is overwritten by that of its target: "../a.so" becomes
  // "/vendor/lib/fxdevice/../a.so". Only one level is resolved here.
  len = target[0] == '/' ? snprintf(path, kPathSize, "%s", target)
                         : snprintf(path, kPathSize, "%s/%s", ENG_MODULES_DIR, target);
  if (len < 0 || static_cast<size_t>(len) >= kPathSize) {
    FACTORY_LOGD_AS("eng_modules_load", "%s: %s: link target too long, skipped\n", entry->d_name);
    return false;
  }
  return true;
}

// Registers what one library exports; false when it exports no entry point.
bool eng_register_library(void* lib, list_head lists[ENG_LIST_COUNT]) {
  // The three entry points are independent, and a library may export more than one; each that is
  // present is called.
  bool found = false;
  auto reg = reinterpret_cast<eng_register_fn>(dlsym(lib, kRegisterSym));
  if (reg != nullptr) {
    found = true;
    // Zeroed so that fields the module leaves alone have a defined meaning: an empty command
    // matches nothing and a null handler is detected before the call.
    eng_callback rec = {};
    reg(&rec);
    eng_add_module(&lists[ENG_LIST_MODULES], rec, 0);
  }
  auto reg_ext = reinterpret_cast<eng_register_ext_fn>(dlsym(lib, kRegisterExtSym));
  if (reg_ext != nullptr) {
    found = true;
    eng_callback recs[ENG_MAX_EXT_RECORDS] = {};
    int count = 0;
    reg_ext(recs, &count);
    FACTORY_LOGD_AS("eng_modules_load", "%s: register_num:%d\n", count);
    // The array holds 32 records, so a reported count of 40 registers only indexes 0 to 31. A
    // count of zero or less registers none.
    if (count > ENG_MAX_EXT_RECORDS) count = ENG_MAX_EXT_RECORDS;
    for (int i = 0; i < count; i++) eng_add_module(&lists[ENG_LIST_MODULES], recs[i], i);
  }
  auto reg_fw = reinterpret_cast<eng_register_fw_fn>(dlsym(lib, kRegisterFwSym));
  if (reg_fw != nullptr) {
    found = true;
    // During loading the module gets the recording callback, which gives it no modem sender; that
    // comes when chnl_callback calls the same function again.
    eng_fw_record fw = {eng_callback_test};
    reg_fw(&fw);
    FACTORY_LOGD_AS("eng_modules_load",
                    "%s: found register_fw_function,desc=%s, register_cb_num=%d\n", s_pending_desc,
                    eng_list_count(&lists[ENG_LIST_CALLBACKS]));
    eng_callback_func cb = {};
    snprintf(cb.desc, sizeof(cb.desc), "%s", s_pending_desc);
    // The exported function itself is stored, so the library has to stay open for as long as the
    // node can be used.
    cb.eng_cb = reg_fw;
    eng_callbacks* node = get_eng_callbacks(cb, -1);
    if (node != nullptr) eng_list_append(&lists[ENG_LIST_CALLBACKS], &node->node);
    // Without this, a later library that gives no description would be registered under this
    // one's.
    s_pending_desc[0] = '\0';
  }
  return found;
}

}  // namespace

// Keeps at most 99 characters, and a second call during the same registration replaces the first
// text.
int eng_callback_test(const char* desc, eng_at_sender*) {
  if (desc == nullptr) return -1;
  snprintf(s_pending_desc, sizeof(s_pending_desc), "%s", desc);
  return 0;
}

namespace {

// A zeroed list node; logs under the creating function's name.
void* eng_new_node(size_t size, const char* name) {
  FACTORY_LOGD_AS(name, "%s: %s\n", name);
  void* node = calloc(1, size);
  if (node == nullptr) FACTORY_LOGE_AS(name, "%s: %s malloc fail...[%d][%s][%d]\n", name);
  return node;
}

}  // namespace

eng_modules* get_eng_modules(eng_callback rec, int type) {
  if (type != -1 && rec.type != type) return nullptr;
  auto* node = static_cast<eng_modules*>(eng_new_node(sizeof(eng_modules), __func__));
  if (node == nullptr) return nullptr;
  node->callback = rec;
  node->callback.at_cmd[ENG_AT_CMD_SIZE - 1] = '\0';
  return node;
}

// Callbacks carry no type: every node is taken.
eng_callbacks* get_eng_callbacks(eng_callback_func cb, int) {
  auto* node = static_cast<eng_callbacks*>(eng_new_node(sizeof(eng_callbacks), __func__));
  if (node == nullptr) return nullptr;
  node->callback = cb;
  node->callback.desc[ENG_DESC_SIZE - 1] = '\0';
  return node;
}

// Returns 0 even when the directory can't be opened, so a device without modules just ends up with
// empty lists. The lists must be initialised by the caller, and new nodes go behind those already
// there. readdir doesn't sort, so the order of registration, and with it the precedence of
// overlapping prefixes, follows the directory.
int eng_modules_load(list_head lists[ENG_LIST_COUNT]) {
  FACTORY_LOGD("%s: load so and register test module...\n");
  DIR* dir = opendir(ENG_MODULES_DIR);
  if (dir == nullptr) {
    FACTORY_LOGE("%s: Open %s error...%s[%d][%s][%d]\n", ENG_MODULES_DIR, strerror(errno));
    return 0;
  }
  while (struct dirent* entry = readdir(dir)) {
    // Passes over directories, including "." and "..", and other special entries.
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK) continue;
    char path[kPathSize];
    if (!eng_entry_path(entry, path)) continue;
    if (access(path, R_OK) != 0) {
      FACTORY_LOGE("%s: %s is not allow to read![%d][%s][%d]\n", path);
      continue;
    }
    void* lib = dlopen(path, RTLD_LAZY);
    if (lib == nullptr) {
      FACTORY_LOGD("%s: %s dlopen fail! %s\n", path, dlerror());
      continue;
    }
    // A library that registered something is left open, because the list nodes point to functions
    // inside it.
    if (!eng_register_library(lib, lists)) {
      // Fetched before dlclose, which could replace the pending error text; it may be null, and is
      // then logged as an empty string.
      const char* why = dlerror();
      FACTORY_LOGD("%s: %s dlsym fail! %s\n", path, why ? why : "");
      dlclose(lib);
    }
  }
  closedir(dir);
  return 0;
}
