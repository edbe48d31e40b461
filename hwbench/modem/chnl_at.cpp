// AT channel tables and the command/reply exchange with the modem.
#include <fcntl.h>
#include <pthread.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "modem/at_commands.h"
#include "modem/chnl_modem.h"

// The tables are indexed by SIM, from 0 to CHNL_MAX_SIM - 1. Port numbers step by three: SIM n
// uses 3n + 1 in the normal tables and 3n + 2 in the call tables, so SIM 2 has lte7 and lte8.
const char s_lte_normal_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE] = {
    "/dev/stty_lte1", "/dev/stty_lte4", "/dev/stty_lte7", "/dev/stty_lte10"};
const char s_w_normal_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE] = {"/dev/stty_w1", "/dev/stty_w4",
                                                                  "/dev/stty_w7", "/dev/stty_w10"};
const char s_lte_tel_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE] = {
    "/dev/stty_lte2", "/dev/stty_lte5", "/dev/stty_lte8", "/dev/stty_lte11"};
const char s_w_tel_at_channel[CHNL_MAX_SIM][CHNL_PATH_SIZE] = {"/dev/stty_w2", "/dev/stty_w5",
                                                               "/dev/stty_w8", "/dev/stty_w11"};

namespace {

// The normal and call channels differ only in their tables and log texts.
struct chnl_flavour {
  bool tel;
  const char* sender;  // name of the per-SIM sender
  // Each format has to fit the arguments at its place of use: write_err_fmt takes the write result
  // and the command length, too_long_fmt the size needed and the size available.
  const char* send_fmt;
  const char* path_fmt;
  const char* path_fail_fmt;
  const char* open_fail_fmt;
  const char* send_fail_fmt;
  const char* name;  // name of the exchange
  const char* write_err_fmt;
  const char* select_err_fmt;
  const char* too_long_fmt;
};

const chnl_flavour kModemFlavour = {
    false,
    "sendATCmd",
    "%s: sendATCmd: phoneId = %d, cmd = %s\n",
    "%s: get at channel return: %s\n",
    "%s: get at channel path fail![%d][%s][%d]\n",
    "%s: open at channel fail!\n",
    "%s: modem send at fail: ret = %d[%d][%s][%d]\n",
    "modem_send_at",
    "%s: mmitest write err, ret=%d, cmd_len=%d\n[%d][%s][%d]\n",
    "%s: mmitest select err [%d][%s][%d]\n",
    "%s: mmitest  recv too many word, (%d) > (%d)\n\n",
};
const chnl_flavour kTelFlavour = {
    true,
    "telSendAt",
    "%s: telSendAt: phoneId = %d, cmd = %s\n",
    "%s: get tel channel return: %s\n",
    "%s: get tel channel path fail![%d][%s][%d]\n",
    "%s: open tel channel fail!\n",
    "%s: tel send at fail: ret = %d[%d][%s][%d]\n",
    "tel_send_at",
    "%s: mmitest write err, ret=%d, cmd_len=%d[%d][%s][%d]\n",
    "%s: mmitest select err[%d][%s][%d]\n",
    "%s: mmitest recv too many word, (%d) > (%d)\n",
};

// Waits until `fd` is readable: 1, or 0 on time-out, -1 on error. An
// interrupted wait starts again with the full time-out.
int chnl_wait_readable(int fd, int timeout, const char* name, const char* select_err_fmt) {
  for (;;) {
    // select changes the set and, on Linux, the timeval too, so each pass builds both anew.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    struct timeval tv = {timeout, 0};
    int ret = select(fd + 1, &readable, nullptr, nullptr, &tv);
    if (ret > 0) return 1;
    if (ret == 0) {
      FACTORY_LOGD_AS(name, "%s: mmitest select time out\n");
      return 0;
    }
    if (errno != EINTR && errno != EAGAIN) return -1;
    FACTORY_LOGE_AS(name, select_err_fmt);
  }
}

bool chnl_is_line_end(char c) { return c == '\r' || c == '\n'; }

// Returns the next complete line (or the prompt) of the unread text, or null.
char* chnl_take_line(eng_line_reader* r) {
  while (r->head < r->tail && chnl_is_line_end(r->buf[r->head])) r->head++;
  if (r->head == r->tail) return nullptr;
  char* start = r->buf + r->head;
  // The "> " prompt is not followed by a line end: it ends the data.
  if (r->tail - r->head == 2 && start[0] == '>' && start[1] == ' ') {
    // Applies only when these two bytes are all that is unread; with more behind them the search
    // for a line end decides. No terminator is written here: the string relies on the one
    // eng_readline puts after the data.
    r->head = r->tail;
    return start;
  }
  for (size_t i = r->head; i < r->tail; i++) {
    if (chnl_is_line_end(r->buf[i])) {
      // For "OK\r\n" the \r becomes the terminator and head moves to the \n, which the next call
      // skips as a leading line end.
      r->buf[i] = '\0';
      r->head = i + 1;
      return start;
    }
  }
  return nullptr;
}

int chnl_exchange(const chnl_flavour& fl, int fd, const char* cmd, char* resp, unsigned resp_len,
                  int timeout) {
  if (cmd == nullptr) {
    FACTORY_LOGE_AS(fl.name, "%s: error param[%d][%s][%d]\n");
    return -1;
  }
  FACTORY_LOGD_AS(fl.name, "%s: [fd:%d] >>>> at_cmd: %s\n", fd, cmd);
  // Whatever an earlier exchange left unread on the port is not this reply.
  tcflush(fd, TCIFLUSH);
  int cmd_len = static_cast<int>(strlen(cmd));
  int ret = static_cast<int>(write(fd, cmd, cmd_len));
  if (ret != cmd_len || write(fd, "\r", 1) != 1) {
    FACTORY_LOGE_AS(fl.name, fl.write_err_fmt, ret, cmd_len);
    return -1;
  }
  eng_line_reader reader;
  eng_line_reader_init(&reader, fd, timeout);
  reader.log_name = fl.name;
  reader.select_err_fmt = fl.select_err_fmt;
  bool collect = resp != nullptr && resp_len > 0;
  unsigned copied = 0;
  if (collect) resp[0] = '\0';
  for (;;) {
    char* line = eng_readline(&reader);
    if (line == nullptr) return -1;
    FACTORY_LOGD_AS(fl.name, "%s: mmitest %s [fd:%d] <<<< at_rsp: %s\n", cmd, fd, line);
    if (strstr(line, "OK") != nullptr) return static_cast<int>(copied);
    if (strstr(line, AT_RSP_ERROR) != nullptr) return -1;
    if (!collect) continue;
    unsigned line_len = static_cast<unsigned>(strlen(line));
    // One byte stays free for the terminator.
    if (copied + line_len + 1 > resp_len) {
      FACTORY_LOGD_AS(fl.name, fl.too_long_fmt, copied + line_len + 1, resp_len);
      return -1;
    }
    memcpy(resp + copied, line, line_len + 1);
    copied += line_len;
  }
}

// The four channel tables, in the order of their port locks.
enum { CHNL_LTE_NORMAL, CHNL_W_NORMAL, CHNL_LTE_TEL, CHNL_W_TEL, CHNL_TABLE_COUNT };
const char (*const kChannelTables[CHNL_TABLE_COUNT])[CHNL_PATH_SIZE] = {
    s_lte_normal_at_channel, s_w_normal_at_channel, s_lte_tel_at_channel, s_w_tel_at_channel};

// One lock per port: an exchange holds its port's lock from the open to the
// close, so that no other exchange writes to the port or reads its replies
// meanwhile. Its holder takes no other lock, so the port locks never close a
// cycle with modem_lock, which the start-up and the call test take first.
static_assert(CHNL_MAX_SIM == 4, "one lock initializer per SIM slot");
#define CHNL_TABLE_LOCKS \
  {PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, \
   PTHREAD_MUTEX_INITIALIZER}
pthread_mutex_t s_port_lock[CHNL_TABLE_COUNT][CHNL_MAX_SIM] = {
    CHNL_TABLE_LOCKS, CHNL_TABLE_LOCKS, CHNL_TABLE_LOCKS, CHNL_TABLE_LOCKS};
#undef CHNL_TABLE_LOCKS

struct chnl_port {
  const char* path;
  pthread_mutex_t* lock;
};

// The channel of SIM `phone_id` for the current modem kind; false for a slot
// out of range.
bool chnl_channel_port(bool tel, int phone_id, chnl_port* port) {
  if (phone_id < 0 || phone_id >= CHNL_MAX_SIM) return false;
  int table =
      modem_type_w ? (tel ? CHNL_W_TEL : CHNL_W_NORMAL) : (tel ? CHNL_LTE_TEL : CHNL_LTE_NORMAL);
  port->path = kChannelTables[table][phone_id];
  port->lock = &s_port_lock[table][phone_id];
  return true;
}

// Opens the channel of SIM `phone_id`, runs one exchange on it and closes it.
// An exchange that finds the port busy waits until the running one has closed
// it; its own reply time-out starts when it writes its command.
int chnl_send_on_sim(const chnl_flavour& fl, int phone_id, const char* cmd, char* resp,
                     unsigned resp_len, int timeout) {
  FACTORY_LOGD_AS(fl.sender, fl.send_fmt, phone_id, cmd ? cmd : "(null)");
  chnl_port port;
  if (!chnl_channel_port(fl.tel, phone_id, &port)) {
    FACTORY_LOGE_AS(fl.sender, fl.path_fail_fmt);
    return -1;
  }
  FACTORY_LOGD_AS(fl.sender, fl.path_fmt, port.path);
  pthread_mutex_lock(port.lock);
  int fd = open(port.path, O_RDWR);
  if (fd < 0) {
    pthread_mutex_unlock(port.lock);
    FACTORY_LOGD_AS(fl.sender, fl.open_fail_fmt);
    return -1;
  }
  int ret = chnl_exchange(fl, fd, cmd, resp, resp_len, timeout);
  if (ret < 0) FACTORY_LOGE_AS(fl.sender, fl.send_fail_fmt, ret);
  close(fd);
  pthread_mutex_unlock(port.lock);
  return ret;
}

}  // namespace

void eng_line_reader_init(eng_line_reader* reader, int fd, int timeout) {
  reader->fd = fd;
  // A timeout below 1 selects the default; passed on as 0, it would make select return at once.
  reader->timeout = timeout < 1 ? CHNL_DEFAULT_TIMEOUT : timeout;
  reader->log_name = "eng_readline";
  reader->select_err_fmt = kModemFlavour.select_err_fmt;
  reader->buf[0] = '\0';
  reader->head = 0;
  reader->tail = 0;
}

// The returned line points into the reader's buffer and holds only until the next call, which may
// move or overwrite it. The timeout applies to each wait for data, so a line arriving in pieces
// can take longer. Null means a time-out, an error or the end of the data.
char* eng_readline(eng_line_reader* r) {
  for (;;) {
    char* line = chnl_take_line(r);
    if (line != nullptr) return line;
    // Keep the unfinished rest at the start; a full buffer without a line end is dropped.
    memmove(r->buf, r->buf + r->head, r->tail - r->head);
    r->tail -= r->head;
    r->head = 0;
    // With tail left at the full size, read would be asked for 0 bytes and its 0 taken for the end
    // of the data.
    if (r->tail == ENG_LINE_BUF_SIZE) r->tail = 0;
    if (chnl_wait_readable(r->fd, r->timeout, r->log_name, r->select_err_fmt) != 1)
      return nullptr;
    ssize_t n;
    do {
      n = read(r->fd, r->buf + r->tail, ENG_LINE_BUF_SIZE - r->tail);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return nullptr;
    r->tail += static_cast<size_t>(n);
    // tail can equal ENG_LINE_BUF_SIZE here, so buf needs one byte beyond that size.
    r->buf[r->tail] = '\0';
  }
}

// Works on a port the caller has opened and still owns afterwards, whereas sendATCmd opens and
// closes one for each command.
int modem_send_at(int fd, const char* cmd, char* resp, unsigned resp_len, int timeout) {
  return chnl_exchange(kModemFlavour, fd, cmd, resp, resp_len, timeout);
}

int tel_send_at(int fd, const char* cmd, char* resp, unsigned resp_len, int timeout) {
  return chnl_exchange(kTelFlavour, fd, cmd, resp, resp_len, timeout);
}

int sendATCmd(int phone_id, const char* cmd, char* resp, unsigned resp_len, int timeout) {
  return chnl_send_on_sim(kModemFlavour, phone_id, cmd, resp, resp_len, timeout);
}

int telSendAt(int phone_id, const char* cmd, char* resp, unsigned resp_len, int timeout) {
  return chnl_send_on_sim(kTelFlavour, phone_id, cmd, resp, resp_len, timeout);
}
