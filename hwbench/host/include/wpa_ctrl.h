// The supplicant's control interface client: a connection to the supplicant's
// control socket over which commands are sent and replies (and, once attached,
// events) received. A path "@android:NAME" names the platform's reserved socket
// NAME; any other path is the socket's file.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct wpa_ctrl;

// Opens a connection; null with errno set on failure.
struct wpa_ctrl* wpa_ctrl_open(const char* ctrl_path);
void wpa_ctrl_close(struct wpa_ctrl* ctrl);
// Sends `cmd` and waits (10 s) for its reply; events that arrive meanwhile go to
// `msg_cb` (or are dropped). 0 with *reply_len set, -1 on failure, -2 on time-out.
int wpa_ctrl_request(struct wpa_ctrl* ctrl, const char* cmd, size_t cmd_len, char* reply,
                     size_t* reply_len, void (*msg_cb)(char* msg, size_t len));
// Registers the connection for events; 0, -1 or -2 as for a request.
int wpa_ctrl_attach(struct wpa_ctrl* ctrl);
int wpa_ctrl_detach(struct wpa_ctrl* ctrl);
// Receives one pending message; 0 with *reply_len set, or -1.
int wpa_ctrl_recv(struct wpa_ctrl* ctrl, char* reply, size_t* reply_len);
// 1 when a message is waiting, 0 when not, -1 on failure.
int wpa_ctrl_pending(struct wpa_ctrl* ctrl);
// The connection's descriptor, for poll.
int wpa_ctrl_get_fd(struct wpa_ctrl* ctrl);
// Removes client sockets left by earlier runs.
void wpa_ctrl_cleanup(void);

#ifdef __cplusplus
}
#endif
