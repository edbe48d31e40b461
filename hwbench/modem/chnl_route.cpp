// Routing of AT-style commands and callback requests to the plug-in modules,
// by prefix, in load order.
#include <stdlib.h>

#include "common/factory_log.h"
#include "modem/at_commands.h"
#include "modem/eng_modules.h"

namespace {

// Built by chnl_init on the main thread before it starts any thread that
// routes commands (the input thread, the items' workers), and only read after:
// those threads' start orders the lists for them.
list_head s_lists[ENG_LIST_COUNT] = {
    {&s_lists[ENG_LIST_MODULES], &s_lists[ENG_LIST_MODULES]},
    {&s_lists[ENG_LIST_CALLBACKS], &s_lists[ENG_LIST_CALLBACKS]},
};

template <typename Node>
Node* chnl_node_of(list_head* p) {
  // Steps back from the embedded link to the start of its node; Node must be the type that the
  // list really holds, as nothing checks it.
  return reinterpret_cast<Node*>(reinterpret_cast<char*>(p) - offsetof(Node, node));
}

// An empty prefix matches nothing.
bool chnl_has_prefix(const char* text, const char* prefix) {
  size_t n = strlen(prefix);
  return n > 0 && strncmp(text, prefix, n) == 0;
}

template <typename Node>
void chnl_free_list(list_head* head) {
  list_head* p = head->next;
  while (p != head) {
    // Read before the free, because the link lives inside the node being released.
    list_head* next = p->next;
    free(chnl_node_of<Node>(p));
    p = next;
  }
  // Closes the ring again so that the list is empty and can be appended to.
  head->next = head->prev = head;
}

int chnl_diag_send(const char*, int, char*, int) { return 0; }

}  // namespace

// Emptying both lists first keeps a repeated call from registering the modules twice. It also
// frees the nodes, so pointers to them from an earlier walk become invalid.
int chnl_init() {
  chnl_free_list<eng_modules>(&s_lists[ENG_LIST_MODULES]);
  chnl_free_list<eng_callbacks>(&s_lists[ENG_LIST_CALLBACKS]);
  return eng_modules_load(s_lists);
}

list_head* chnl_get_call_list_head() { return &s_lists[ENG_LIST_MODULES]; }

int chnl_send(CHNL_TYPE type, const char* cmd, int len, char* resp, int resp_len) {
  switch (type) {
    case CHNL_AT:
      return chnl_at_send(cmd, len, resp, resp_len);
    case CHNL_DIAG:
      return chnl_diag_send(cmd, len, resp, resp_len);
  }
  FACTORY_LOGE("%s: chnl_send failed[%d][%s][%d]\n");
  return -1;
}

// The result is 0 whether or not a handler ran, and the handler's own return value is dropped; the
// answer travels only in `resp`.
int chnl_at_send(const char* cmd, int, char* resp, int) {
  if (cmd == nullptr) return 0;
  list_head* head = &s_lists[ENG_LIST_MODULES];
  for (list_head* p = head->next; p != head; p = p->next) {
    eng_callback& rec = chnl_node_of<eng_modules>(p)->callback;
    // Load order decides between overlapping prefixes: if "AT+A" was loaded before "AT+AB", it
    // also takes "AT+AB1".
    if (!chnl_has_prefix(cmd, rec.at_cmd)) continue;
    FACTORY_LOGD("%s: %s: Dymic CMD=%s finded\n\n", __func__, rec.at_cmd);
    if (rec.eng_linuxcmd_func == nullptr)
      FACTORY_LOGE("%s: %s: Dymic eng_linuxcmd_func == NULL\n[%d][%s][%d]\n", __func__);
    else
      rec.eng_linuxcmd_func(cmd, resp);
    // The first match ends the search even when its handler is null.
    break;
  }
  return 0;
}

// Looks at prefixes only, so an entry with a null handler also counts as supported.
int chnl_is_support(const char* cmd) {
  if (cmd == nullptr) return 0;
  list_head* head = &s_lists[ENG_LIST_MODULES];
  for (list_head* p = head->next; p != head; p = p->next) {
    const eng_callback& rec = chnl_node_of<eng_modules>(p)->callback;
    if (chnl_has_prefix(cmd, rec.at_cmd)) {
      FACTORY_LOGD("%s: %s found, supported\n", rec.at_cmd);
      return 1;
    }
  }
  head = &s_lists[ENG_LIST_CALLBACKS];
  for (list_head* p = head->next; p != head; p = p->next) {
    const eng_callback_func& cb = chnl_node_of<eng_callbacks>(p)->callback;
    if (chnl_has_prefix(cmd, cb.desc)) {
      FACTORY_LOGD("%s: callback function desc=[%s] found, supported\n", cb.desc);
      return 1;
    }
  }
  return 0;
}

// Gives -1 only for null text; 0 doesn't tell whether a callback was found.
int chnl_callback(const char* desc_text) {
  if (desc_text == nullptr) return -1;
  list_head* head = &s_lists[ENG_LIST_CALLBACKS];
  int index = 0;
  for (list_head* p = head->next; p != head; p = p->next, index++) {
    const eng_callback_func& cb = chnl_node_of<eng_callbacks>(p)->callback;
    if (!chnl_has_prefix(desc_text, cb.desc)) continue;
    FACTORY_LOGD("%s: callback function desc=[%s] found\n", cb.desc);
    if (cb.eng_cb == nullptr) {
      FACTORY_LOGE("%s: error, callback function is NULL, %d[%d][%s][%d]\n", index);
      // Unlike in chnl_at_send, a null function doesn't end the search, and a later entry with a
      // matching prefix can still run.
      continue;
    }
    // The module function that ran at load time with eng_callback_test now gets
    // chnl_select_callback, through which it can fetch sendATCmd. The record is on the stack, so a
    // module must not keep its address.
    eng_fw_record rec = {chnl_select_callback};
    cb.eng_cb(&rec);
    break;
  }
  return 0;
}

int chnl_select_callback(const char* what, eng_at_sender* out) {
  if (what == nullptr || out == nullptr) return -1;
  // The length compared is that of `what`, so a leading part of CHNL_DESC_SEND_AT is accepted,
  // while text that runs past its end is refused.
  if (strncmp(CHNL_DESC_SEND_AT, what, strlen(what)) != 0) return -1;
  FACTORY_LOGD("%s: module_desc= %s\n", what);
  *out = sendATCmd;
  return 0;
}
