// Modem AT channels: the port tables, the command/reply exchange, the modem
// state collected by the initialisation thread, and the senders to the
// connectivity and modem-log daemons. Global state of the area lives here.
#pragma once

#include <pthread.h>
#include <stddef.h>

#include <atomic>

#define CHNL_MAX_SIM 4  // channel table slots, one per SIM index
#define CHNL_PATH_SIZE 32
#define CHNL_DEFAULT_TIMEOUT 5  // seconds, used when the caller passes < 1
#define CHNL_MODEM_TEXT_SIZE 1024
#define CHNL_IMEI_SIZE 128
#define ENG_LINE_BUF_SIZE 2048

extern const char s_lte_normal_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE];
extern const char s_w_normal_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE];
extern const char s_lte_tel_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE];
extern const char s_w_tel_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE];

// Modem state, filled once by modem_init_func while the items (and any
// thread that sends a command) may already read it.
extern std::atomic<int> modem_type_w;     // 0: LTE tables, 1: W tables
extern std::atomic<int> sim_count;        // 1 or 2 once known
extern std::atomic<int> s_modem_conf;     // -1 until the capability reply gives it
extern std::atomic<int> modem_init_done;  // set when the whole sequence succeeded
// The modem's texts, each stored whole under modem_text_lock: a reader copies
// one out with chnl_text_copy and sees it empty or complete, never half written.
// They have a lock of their own because modem_lock is held for the whole
// start-up sequence, which no information page should wait for.
extern char modem_version[CHNL_MODEM_TEXT_SIZE];
extern char cali_info[CHNL_MODEM_TEXT_SIZE];
extern char cali_info1[CHNL_MODEM_TEXT_SIZE];
extern char cali_info2[CHNL_MODEM_TEXT_SIZE];
extern char imei1[CHNL_IMEI_SIZE];
extern char imei2[CHNL_IMEI_SIZE];
extern pthread_mutex_t modem_text_lock;
// Held by the initialisation sequence; the call test takes it to run after it.
extern pthread_mutex_t modem_lock;

// Copies modem text `text` (one of the buffers above) into `dst` of `size`
// bytes, cut to fit and terminated.
void chnl_text_copy(const char* text, char* dst, size_t size);

// The modem sender that plug-in modules receive through chnl_select_callback.
typedef int (*eng_at_sender)(int phone_id, const char* cmd, char* resp, unsigned resp_len,
                             int timeout);

// One exchange on the normal (sendATCmd) or call (telSendAt) channel of SIM
// `phone_id`: returns the reply length copied into `resp` (always terminated,
// `resp_len` counts the terminator) or -1. `timeout` in seconds bounds every
// read; < 1 means the default. Every sender of the program (the modem start-up,
// the items and their workers, the plug-in modules) comes through these: an
// exchange holds its port (one per path of the channel tables) from open to
// close, so one that finds the port busy waits for the running one and then
// runs whole with its own time-out; exchanges on other ports are not held up.
// Callers that also hold modem_lock take it first.
int sendATCmd(int phone_id, const char* cmd, char* resp, unsigned resp_len, int timeout);
int telSendAt(int phone_id, const char* cmd, char* resp, unsigned resp_len, int timeout);
// The same over a channel the caller has open. These keep no other exchange off
// the port: the caller orders the exchanges on its descriptor (the two senders
// above run them under their port's lock).
int modem_send_at(int fd, const char* cmd, char* resp, unsigned resp_len, int timeout);
int tel_send_at(int fd, const char* cmd, char* resp, unsigned resp_len, int timeout);

// Reply-line reader; one per exchange, so that no line of one exchange is
// seen by another.
struct eng_line_reader {
  int fd;
  int timeout;  // seconds per read
  const char* log_name;  // leading name of the wait's log lines
  const char* select_err_fmt;
  char buf[ENG_LINE_BUF_SIZE + 1];
  size_t head;  // start of the unread text
  size_t tail;  // end of the data read
};
void eng_line_reader_init(eng_line_reader* reader, int fd, int timeout);
// Next reply line (a "> " prompt counts as one), terminated, inside the
// reader's buffer; null on time-out, read failure or end of data.
char* eng_readline(eng_line_reader* reader);

int initModemType();
void* modem_init_func(void* arg);
int test_modem_getlteconf();
// The buffer of the version text: copy it out with chnl_text_copy.
char* test_modem_get_ver();

int wcn_send_at(const char* text);
int mirlogmodem_send(const char* text);
int flush_wcn_log();
