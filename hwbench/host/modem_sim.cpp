// Simulated modem: one pseudo-terminal and one serving thread per AT port.
#include "modem_sim.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "real_libc.h"
#include "virtual_clock.h"

namespace {

// Ports stty_<family>0 .. stty_<family>11: feedback, normal and call channels of four SIMs.
constexpr int kPortCount = 12;
constexpr const char* kLineEnd = "\r\n";

enum action_kind { ACT_LINE, ACT_RAW, ACT_DELAY, ACT_SILENCE };

struct sim_action {
  action_kind kind;
  std::string text;  // ACT_LINE, ACT_RAW
  int delay_ms = 0;  // ACT_DELAY
};

struct sim_rule {
  std::string port;     // "" = any port
  std::string pattern;  // exact text, or prefix when `prefix`
  bool prefix = false;
  std::vector<sim_action> actions;
};

struct sim_port {
  std::string name;  // "stty_lte1"
  std::string link;  // ROOT/dev/stty_lte1
  int master = -1;
  int slave = -1;  // kept open so that the program's per-exchange opens never hang the line up
  std::mutex write_lock;
  std::thread thread;
};

}  // namespace

// `rules` and the list of ports are complete before the first serving thread starts and stay
// unchanged until all have been joined, so the threads read them without `lock`.
struct modem_sim {
  std::vector<sim_rule> rules;
  std::vector<std::unique_ptr<sim_port>> ports;
  std::string log_path;
  double clock_rate = 1;
  int stop_pipe[2] = {-1, -1};
  std::mutex lock;  // guards `received` and the log file
  std::condition_variable received_cv;
  std::vector<modem_sim_command> received;
};

namespace {

// Reads a double-quoted text starting at `*p`; moves `*p` past the closing quote.
bool sim_parse_quoted(const char** p, std::string* out) {
  // Works on a copy of the position, so `*p` stays put on failure, though `*out` may already hold
  // part of the text.
  const char* s = *p;
  if (*s != '"') return false;
  for (s++; *s != '\0' && *s != '"'; s++) {
    if (*s != '\\') {
      out->push_back(*s);
      continue;
    }
    s++;
    switch (*s) {
      case 'r':
        out->push_back('\r');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case '"':
      case '\\':
        out->push_back(*s);
        break;
      // Also catches a backslash at the very end of the text: returning here keeps the loop from
      // stepping past the terminator.
      default:
        return false;
    }
  }
  if (*s != '"') return false;
  *p = s + 1;
  return true;
}

// Gives an empty string when only blanks are left, which the callers treat as a missing word.
std::string sim_next_word(const char** p) {
  while (**p == ' ' || **p == '\t') (*p)++;
  const char* start = *p;
  while (**p != '\0' && **p != ' ' && **p != '\t') (*p)++;
  return std::string(start, *p);
}

// Turns `delay 200 "+X" OK` into three actions. An empty text is valid and gives a rule that
// matches its command but sends nothing.
bool sim_parse_actions(const char* p, std::vector<sim_action>* actions, std::string* error) {
  for (;;) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0') return true;
    sim_action act{};
    if (*p == '"') {
      act.kind = ACT_LINE;
      if (!sim_parse_quoted(&p, &act.text)) return (*error = "bad quoted text"), false;
      actions->push_back(act);
      continue;
    }
    std::string word = sim_next_word(&p);
    if (word == "OK" || word == "ERROR") {
      act.kind = ACT_LINE;
      act.text = word;
    } else if (word == "raw") {
      act.kind = ACT_RAW;
      while (*p == ' ') p++;
      if (!sim_parse_quoted(&p, &act.text)) return (*error = "raw needs a quoted text"), false;
    } else if (word == "delay") {
      act.kind = ACT_DELAY;
      std::string ms = sim_next_word(&p);
      char* end = nullptr;
      act.delay_ms = static_cast<int>(strtol(ms.c_str(), &end, 10));
      // `end` must reach the terminator, so "20x" is refused, as are a missing number and a
      // negative one.
      if (ms.empty() || *end != '\0' || act.delay_ms < 0)
        return (*error = "delay needs milliseconds"), false;
    } else if (word == "silence") {
      act.kind = ACT_SILENCE;
    } else {
      *error = "unknown action '" + word + "'";
      return false;
    }
    actions->push_back(act);
  }
}

bool sim_parse_script(const std::string& script, std::vector<sim_rule>* rules, std::string* error) {
  size_t start = 0;
  int line_no = 0;
  // `<=` lets a last line without a newline through; with `end` at the script's size, `start` then
  // becomes size + 1 and ends the loop. An empty script is one blank line and gives no rules.
  while (start <= script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    line_no++;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // The first arrow splits the line, so a pattern cannot contain " -> ", while a quoted reply
    // after it can.
    size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) {
      *error = "line " + std::to_string(line_no) + ": no ' -> '";
      return false;
    }
    sim_rule rule;
    const char* p = line.c_str() + first;
    if (*p == '@') {
      p++;
      rule.port = sim_next_word(&p);
    }
    std::string pattern(p, line.c_str() + arrow);
    pattern.erase(0, pattern.find_first_not_of(" \t"));
    pattern.erase(pattern.find_last_not_of(" \t") + 1);
    // "ATD*" is stored as the prefix "ATD". A lone "*" becomes an empty prefix, which compares
    // equal to the start of every command.
    if (!pattern.empty() && pattern.back() == '*') {
      rule.prefix = true;
      pattern.pop_back();
    }
    rule.pattern = pattern;
    std::string action_error;
    if (!sim_parse_actions(line.c_str() + arrow + 4, &rule.actions, &action_error)) {
      *error = "line " + std::to_string(line_no) + ": " + action_error;
      return false;
    }
    rules->push_back(rule);
  }
  return true;
}

// Rules are tried in script order, so a specific rule must stand before a general one that also
// matches. A command shorter than a prefix does not match it. The result points into `sim->rules`,
// and null means that no rule applies.
const sim_rule* sim_match(const modem_sim* sim, const std::string& port, const std::string& cmd) {
  for (const sim_rule& rule : sim->rules) {
    if (!rule.port.empty() && rule.port != port) continue;
    if (rule.prefix ? cmd.compare(0, rule.pattern.size(), rule.pattern) == 0 : cmd == rule.pattern)
      return &rule;
  }
  return nullptr;
}

bool sim_write_all(sim_port* port, const std::string& bytes) {
  // Held until the last byte is out, so a line from modem_sim_push cannot land inside a reply
  // line. It can still fall between two actions of the same rule.
  std::lock_guard<std::mutex> hold(port->write_lock);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = __real_write(port->master, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Waits `ms` of program time or until the simulator stops; false when it stops.
bool sim_delay(modem_sim* sim, int ms) {
  struct pollfd stop = {sim->stop_pipe[0], POLLIN, 0};
  // A delay of 1000 ms at a clock rate of 10 polls for 100 ms of real time. The poll returns 0
  // only when that time passes without the stop pipe becoming readable.
  return __real_poll(&stop, 1, static_cast<int>(ms / sim->clock_rate)) == 0;
}

// One lock covers the list and the log, so both show commands from different ports in the same
// order. The log is reopened in append mode for each command and closed again, so its lines can be
// read while the simulator runs; a log that cannot be opened is skipped.
void sim_record(modem_sim* sim, const std::string& port, const std::string& cmd) {
  std::lock_guard<std::mutex> hold(sim->lock);
  sim->received.push_back({port, cmd});
  if (!sim->log_path.empty()) {
    FILE* log = __real_fopen(sim->log_path.c_str(), "a");
    if (log != nullptr) {
      fprintf(log, "%s\t%s\n", port.c_str(), cmd.c_str());
      fclose(log);
    }
  }
  sim->received_cv.notify_all();
}

// Runs on the port's own serving thread, so a delay holds back later commands on this port but not
// on the others. The command is recorded before any reply, so modem_sim_wait_received can return
// while the answer is still being sent.
void sim_answer(modem_sim* sim, sim_port* port, const std::string& cmd) {
  sim_record(sim, port->name, cmd);
  const sim_rule* rule = sim_match(sim, port->name, cmd);
  if (rule == nullptr) {
    sim_write_all(port, std::string(kLineEnd) + "ERROR" + kLineEnd);
    return;
  }
  for (const sim_action& act : rule->actions) {
    switch (act.kind) {
      case ACT_LINE:
        sim_write_all(port, kLineEnd + act.text + kLineEnd);
        break;
      case ACT_RAW:
        sim_write_all(port, act.text);
        break;
      case ACT_DELAY:
        // Stopping in the middle of a delay drops the remaining actions; sim_serve then sees the
        // stop pipe and ends the thread.
        if (!sim_delay(sim, act.delay_ms)) return;
        break;
      case ACT_SILENCE:
        return;
    }
  }
}

// Serves one port: commands end with "\r"; line feeds and empty commands are ignored.
void sim_serve(modem_sim* sim, sim_port* port) {
  // Outlives a single read, so a command that arrives as "AT+C" and then "GSN\r" is answered once,
  // as "AT+CGSN".
  std::string pending;
  char buf[512];
  for (;;) {
    struct pollfd fds[2] = {{port->master, POLLIN, 0}, {sim->stop_pipe[0], POLLIN, 0}};
    if (__real_poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the port, so a stop takes effect even when more input is waiting.
    if (fds[1].revents != 0) return;
    ssize_t n = __real_read(port->master, buf, sizeof(buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; i++) {
      if (buf[i] == '\n') continue;
      if (buf[i] != '\r') {
        pending.push_back(buf[i]);
        continue;
      }
      if (!pending.empty()) sim_answer(sim, port, pending);
      pending.clear();
    }
  }
}

// Creates each parent in turn: "/a/b/dev" makes "/a", "/a/b" and "/a/b/dev". Starting at position
// 1 avoids an empty path for the leading slash, and folders that exist already are fine.
bool sim_make_dirs(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); pos++) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (__real_mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// On failure the descriptors opened so far stay in `port`; the caller releases them through
// modem_sim_stop. The master must be granted and unlocked before its slave can be opened.
bool sim_open_port(const std::string& root, const std::string& name, sim_port* port,
                   std::string* error) {
  port->name = name;
  port->link = root + "/dev/" + name;
  port->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port->master < 0 || grantpt(port->master) != 0 || unlockpt(port->master) != 0) {
    *error = std::string("pseudo-terminal: ") + strerror(errno);
    return false;
  }
  char slave_name[128];
  if (ptsname_r(port->master, slave_name, sizeof(slave_name)) != 0) {
    *error = std::string("ptsname: ") + strerror(errno);
    return false;
  }
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
  port->slave = __real_open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios raw;
  if (port->slave < 0 || tcgetattr(port->slave, &raw) != 0) {
    *error = std::string(slave_name) + ": " + strerror(errno);
    return false;
  }
  // Raw: no echo of replies back to us, no CR/LF translation either way.
  cfmakeraw(&raw);
  tcsetattr(port->slave, TCSANOW, &raw);
  // A link left by an earlier run would make symlink fail with EEXIST. The result is ignored
  // because there is often nothing to remove.
  __real_unlink(port->link.c_str());
  if (symlink(slave_name, port->link.c_str()) != 0) {
    *error = port->link + ": " + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

modem_sim* modem_sim_start(const modem_sim_config& config, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::unique_ptr<modem_sim> sim(new modem_sim);
  // Parsed before anything is opened, so a bad script needs no clean-up beyond freeing the object.
  if (!sim_parse_script(config.script, &sim->rules, error)) return nullptr;
  sim->log_path = config.log_path.empty() ? config.root + "/.sim/modem.log" : config.log_path;
  sim->clock_rate = config.clock_rate > 0 ? config.clock_rate : host::ClockRate();
  if (pipe2(sim->stop_pipe, O_CLOEXEC) != 0 || !sim_make_dirs(config.root + "/dev")) {
    *error = std::string("set-up: ") + strerror(errno);
    // modem_sim_stop deletes the object itself, so ownership must leave the unique_ptr first.
    modem_sim_stop(sim.release());
    return nullptr;
  }
  const char* family = config.lte ? "stty_lte" : "stty_w";
  for (int i = 0; i < kPortCount; i++) {
    sim->ports.emplace_back(new sim_port);
    if (!sim_open_port(config.root, family + std::to_string(i), sim->ports.back().get(), error)) {
      modem_sim_stop(sim.release());
      return nullptr;
    }
  }
  // Threads start only after every port is open, so a failed set-up never has one to stop. Each
  // port is its own heap object, so the pointer handed to its thread stays valid.
  for (auto& port : sim->ports) port->thread = std::thread(sim_serve, sim.get(), port.get());
  return sim.release();
}

// Also takes a partly built simulator: descriptors still at -1 and threads never started are
// skipped. A thread is joined before its port's descriptors are closed, since it may be polling or
// writing to them.
void modem_sim_stop(modem_sim* sim) {
  if (sim == nullptr) return;
  if (sim->stop_pipe[1] >= 0) {
    // No thread reads this byte, so the pipe stays readable and a single write wakes all twelve
    // threads, including any in sim_delay.
    char byte = 0;
    (void)!__real_write(sim->stop_pipe[1], &byte, 1);
  }
  for (auto& port : sim->ports) {
    if (port->thread.joinable()) port->thread.join();
    if (!port->link.empty()) __real_unlink(port->link.c_str());
    if (port->slave >= 0) __real_close(port->slave);
    if (port->master >= 0) __real_close(port->master);
  }
  for (int fd : sim->stop_pipe)
    if (fd >= 0) __real_close(fd);
  delete sim;
}

static sim_port* sim_find_port(modem_sim* sim, const std::string& port) {
  // Drops the five characters of "/dev/", so "/dev/stty_lte0" and "stty_lte0" find the same port.
  std::string name = port.compare(0, 5, "/dev/") == 0 ? port.substr(5) : port;
  for (auto& p : sim->ports)
    if (p->name == name) return p.get();
  return nullptr;
}

// Writes from the caller's thread without consulting the script or recording anything. An unknown
// port and a failed write both give -1.
int modem_sim_push(modem_sim* sim, const std::string& port, const std::string& line) {
  sim_port* p = sim_find_port(sim, port);
  if (p == nullptr) return -1;
  return sim_write_all(p, kLineEnd + line + kLineEnd) ? 0 : -1;
}

// Returns a copy taken under the lock, because serving threads may append at any moment.
std::vector<modem_sim_command> modem_sim_received(modem_sim* sim) {
  std::lock_guard<std::mutex> hold(sim->lock);
  return sim->received;
}

// `count` is the total since the start, not since this call, so a total already reached returns
// true at once. False means that the time ran out first.
bool modem_sim_wait_received(modem_sim* sim, size_t count, int wait_ms) {
  std::unique_lock<std::mutex> hold(sim->lock);
  return sim->received_cv.wait_for(hold, std::chrono::milliseconds(wait_ms),
                                   [&] { return sim->received.size() >= count; });
}

// Rule order matters here: the two port-limited AT+CGSN rules stand before the general one, which
// would otherwise answer on those ports too.
const char* modem_sim_default_script() {
  return R"(# A phone with a working modem and a usable card in each slot.
AT -> OK
AT+SMMSWAP=0 -> OK
AT+CGMR -> "HWSIM_MODEM_W23.10.2_P1" OK
AT+SGMR=1,0,3,0 -> "+SGMR:GSM850 calibrated BIT1:GSM900 calibrated BIT2:DCS1800 calibrated BIT3:PCS1900 Not calibrated" OK
AT+SGMR=1,0,3,1 -> "+SGMR:BAND1 calibrated BIT2:BAND2 calibrated BIT3:BAND8 calibrated" OK
AT+SGMR=1,0,3,3 -> "+SGMR:LTE BAND1 calibrated BIT2:LTE BAND3 calibrated BIT3:LTE BAND7 calibrated" OK
@stty_lte4 AT+CGSN -> "864231050000026" OK
@stty_w4 AT+CGSN -> "864231050000026" OK
AT+CGSN -> "864231050000018" OK
AT+SFUN=* -> OK
AT+KQCAPABILITY=51,0 -> "+KQCAPABILITY: 51,0,2" OK
AT+EUICC? -> "+EUICC: 0" OK
AT+KQTESTMODEM=* -> OK
AT+CREG? -> "+CREG: 2,1" OK
ATD* -> OK
AT+SSAM=1 -> OK
ATH -> OK
AT+KQVLOOP=* -> OK
)";
}
