/*
 * Simulates the supplicant as one Unix datagram socket with a single server thread that receives a
 * command, works out the reply and sends it back. Starts and stops do not act in the caller: each
 * is handed to a detached thread that sleeps out a delay and then changes the shared state under
 * its lock. The service state property is set last, once the socket is really up or gone. A root
 * change waits for the pending delayed actions and then shuts the server down.
 */
#include "supplicant_sim.h"

#include <cutils/properties.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

constexpr const char kStateProperty[] = "init.svc.wpa_supplicant";
constexpr const char kSocketDir[] = "/data/system/wpa_supplicant";
constexpr long kDefaultStartMs = 300;
constexpr long kDefaultStopMs = 100;
constexpr int kPollMs = 20;  // program time between looks at the stop flag
constexpr size_t kCommandMax = 4096;
constexpr const char kScanHeader[] = "bssid / frequency / signal level / flags / ssid\n";

void Log(const std::string& line) { AppendHostFile(SimPath("supplicant.log"), line + "\n"); }

// `lock` serialises starting and stopping. The server thread uses `fd` and the monitor lists
// without it, which works because they are set up before that thread starts and torn down only
// after it is joined.
struct Supplicant {
  std::mutex lock;
  std::thread server;
  std::atomic<bool> stop{false};
  // Starts and stops that wait out their delay, each on a thread of its own
  // (counted, so a root change can wait for them), and whether the root they
  // would act in is being replaced.
  std::mutex delayed_lock;
  std::condition_variable delayed_ended;
  int delayed = 0;
  std::atomic<bool> root_changing{false};
  int fd = -1;
  std::string socket_path;                // host path
  std::vector<sockaddr_un> monitors;      // attached connections
  std::vector<socklen_t> monitor_lengths;
};

// Allocated once and never deleted, so detached threads can still use it while the process exits.
Supplicant& State() {
  static Supplicant* state = new Supplicant();
  return *state;
}

// Compares whole items with blanks trimmed: "SCAN, PING" lists PING, but "SCAN_RESULTS" does not
// list SCAN. An empty command never matches.
bool Listed(const std::string& list, const std::string& command) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                     : comma - start);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty() && item == command) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

// The command without its "IFNAME=name " prefix and its arguments.
std::string CommandWord(const std::string& text) {
  std::string rest = text;
  if (rest.rfind("IFNAME=", 0) == 0) {
    // "IFNAME=sta SCAN" has its blank at 10, which leaves "SCAN". A prefix with nothing after it
    // gives an empty word, answered as an unknown command.
    size_t space = rest.find(' ');
    rest = space == std::string::npos ? "" : rest.substr(space + 1);
  }
  return rest.substr(0, rest.find(' '));
}

void SendTo(int fd, const std::string& text, const sockaddr_un& to, socklen_t len) {
  sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), len);
}

void SendEvent(Supplicant& s, const std::string& event) {
  Log("event " + event);
  for (size_t i = 0; i < s.monitors.size(); ++i) {
    SendTo(s.fd, event, s.monitors[i], s.monitor_lengths[i]);
  }
}

// The reply to one command; false when the command gets none.
bool Answer(Supplicant& s, const std::string& text, const sockaddr_un& from, socklen_t len,
            std::string* reply) {
  PhoneConfig config = PhoneConfig::Load();
  std::string word = CommandWord(text);
  // Silence wins over failure when a command is in both lists, and a silenced ATTACH registers no
  // monitor.
  if (Listed(config.Get("wifi.supplicant.silent"), word)) return false;
  if (Listed(config.Get("wifi.supplicant.fail"), word)) {
    *reply = "FAIL\n";
    return true;
  }
  if (word == "PING") {
    *reply = "PONG\n";
  } else if (word == "ATTACH") {
    s.monitors.push_back(from);
    s.monitor_lengths.push_back(len);
    *reply = "OK\n";
  } else if (word == "DETACH" || word == "REMOVE_NETWORK" || word == "SCAN") {
    *reply = "OK\n";
  } else if (word == "SCAN_RESULTS") {
    *reply = kScanHeader + ReadHostFile(SimPath("wifi_aps"));
  } else {
    *reply = "UNKNOWN COMMAND\n";
  }
  return true;
}

void Serve() {
  Supplicant& s = State();
  std::vector<char> buffer(kCommandMax);
  while (!s.stop) {
    pollfd waiting = {s.fd, POLLIN, 0};
    // The timeout brings the loop back to the stop flag even when no command arrives; without it a
    // shutdown would wait in join for the next datagram.
    if (poll(&waiting, 1, kPollMs) <= 0) continue;
    sockaddr_un from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(s.fd, buffer.data(), buffer.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    std::string text(buffer.data(), static_cast<size_t>(n));
    Log("cmd " + text);
    std::string reply;
    if (Answer(s, text, from, len, &reply)) SendTo(s.fd, reply, from, len);
    // The reply text tells a successful SCAN from a silenced one (empty) or a failed one. The
    // event goes out after the reply, so the requester reads "OK" first.
    if (CommandWord(text) == "SCAN" && reply == "OK\n") {
      SendEvent(s, "<3>CTRL-EVENT-SCAN-RESULTS ");
    }
  }
}

// Binds the control socket where the program looks for it.
bool Listen(Supplicant& s) {
  char iface[PROPERTY_VALUE_MAX];
  property_get("wifi.interface", iface, "sta");
  struct stat st;
  std::string program_path;
  if (__real_stat(MapPath(kSocketDir).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    program_path = std::string(kSocketDir) + "/" + iface;
    s.socket_path = MapPath(program_path);
  } else {
    program_path = std::string("@android:wpa_") + iface;
    MakeHostDirs(SimPath("sockets"));
    s.socket_path = SimPath(std::string("sockets/wpa_") + iface);
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating null: with Linux's 108-byte sun_path, 107 characters
  // is the longest that fits.
  if (s.socket_path.size() >= sizeof addr.sun_path) {
    Log("socket path too long " + s.socket_path);
    return false;
  }
  std::memcpy(addr.sun_path, s.socket_path.c_str(), s.socket_path.size() + 1);
  // A socket file left from an earlier run would make bind fail with EADDRINUSE.
  __real_unlink(s.socket_path.c_str());
  s.fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0 || bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Log("cannot listen on " + program_path);
    if (s.fd >= 0) __real_close(s.fd);
    s.fd = -1;
    return false;
  }
  Log("listen " + program_path);
  return true;
}

// The caller holds `lock`. Joining comes before closing, so the server never polls a closed
// descriptor, and it cannot deadlock because the server takes no lock. A second call finds nothing
// to do.
void Shutdown(Supplicant& s) {
  s.stop = true;
  if (s.server.joinable()) s.server.join();
  if (s.fd >= 0) {
    __real_close(s.fd);
    __real_unlink(s.socket_path.c_str());
  }
  s.fd = -1;
  s.monitors.clear();
  s.monitor_lengths.clear();
}

// Before the root changes: the delayed starts and stops end without acting, and
// the server stops, so no thread of the supplicant outlives its root.
void EndForRootChange() {
  Supplicant& s = State();
  s.root_changing = true;
  {
    std::unique_lock<std::mutex> guard(s.delayed_lock);
    // Waits without holding `lock`, which the delayed threads need before they can lower the
    // count.
    s.delayed_ended.wait(guard, [&s] { return s.delayed == 0; });
  }
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shutdown(s);
  }
  s.root_changing = false;
}

// Runs `action` on the supplicant after `delay_ms` of program time, unless the
// root changes meanwhile.
void AfterDelay(long delay_ms, std::function<void(Supplicant&)> action) {
  static std::once_flag hooked;
  std::call_once(hooked, [] { AtRootChange(EndForRootChange); });
  Supplicant& s = State();
  {
    std::lock_guard<std::mutex> guard(s.delayed_lock);
    // Counted before the thread exists, so a root change cannot see zero while an action is still
    // to come.
    s.delayed++;
  }
  // Detached, so a program that exits leaves no thread behind unjoined; its
  // last touch of shared state is the count.
  std::thread([delay_ms, action = std::move(action)] {
    usleep(static_cast<useconds_t>(delay_ms * 1000));
    Supplicant& s = State();
    {
      std::lock_guard<std::mutex> guard(s.lock);
      // A delayed thread that wakes during a root change skips its action but still lowers the
      // count below.
      if (!s.root_changing) action(s);
    }
    std::lock_guard<std::mutex> guard(s.delayed_lock);
    s.delayed--;
    s.delayed_ended.notify_all();
  }).detach();
}

}  // namespace

void SupplicantStart() {
  Log("start");
  PhoneConfig config = PhoneConfig::Load();
  std::string outcome = config.Get("wifi.supplicant.start", "running");
  long delay_ms = config.GetInt("wifi.supplicant.start_ms", kDefaultStartMs);
  if (outcome == "never") return;
  AfterDelay(delay_ms, [outcome](Supplicant& s) {
    // Any value but "running" and "never" ends as "stopped" after the delay; "never" leaves the
    // property untouched.
    if (outcome != "running") {
      property_set(kStateProperty, "stopped");
      return;
    }
    // A start while already listening keeps the socket and its monitors.
    if (s.fd < 0) {
      if (!Listen(s)) {
        property_set(kStateProperty, "stopped");
        return;
      }
      // An earlier shutdown leaves the flag set, and the new server would return at once if it
      // were not cleared first.
      s.stop = false;
      s.server = std::thread(Serve);
    }
    property_set(kStateProperty, "running");
  });
}

void SupplicantStop() {
  Log("stop");
  PhoneConfig config = PhoneConfig::Load();
  if (config.Get("wifi.supplicant.stop", "stopped") == "never") return;
  AfterDelay(kDefaultStopMs, [](Supplicant& s) {
    Shutdown(s);
    property_set(kStateProperty, "stopped");
  });
}

}  // namespace host
