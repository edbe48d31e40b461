/*
 * Simulates a GPS receiver that plays satellite reports from a script file. OpenDevice leads to
 * GetInterface and so to the four GPS calls, which share one GpsState with the report thread.
 * GpsInit stores the callbacks and has the program create the thread; GpsStart loads the script,
 * notes the start time and raises the started flag; GpsStop lowers it. ReportLoop polls that flag
 * and, while it is up, sends one report per interval.
 */
#include "gps_hal.h"

#include <hardware/gps.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "phone_config.h"
#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

constexpr int kReportIntervalMs = 1000;  // receivers report once a second
constexpr int kIdlePollMs = 50;

struct ScriptLine {
  long at_ms = 0;
  int count = -1;  // -1: the number of C/N0 values
  std::vector<float> cn0;
};

// The lock guards every field but started, which is atomic because ReportLoop polls it without the
// lock.
struct GpsState {
  std::mutex lock;
  GpsCallbacks callbacks{};
  bool initialised = false;
  std::atomic<bool> started{false};
  long long start_ms = 0;
  std::vector<ScriptLine> script;
};

GpsState& State() {
  static GpsState* state = new GpsState();  // lives as long as the module thread
  return *state;
}

void Log(const std::string& line) { AppendHostFile(SimPath("gps.log"), line + "\n"); }

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A line "5000 n=3 40.5 38" becomes at_ms 5000, count 3 and two C/N0 values. Lines that do not
// begin with a number are skipped, blank ones included.
std::vector<ScriptLine> ReadScript() {
  std::vector<ScriptLine> script;
  for (const std::string& text : SplitLines(ReadHostFile(SimPath("gps.script")))) {
    std::istringstream words(text);
    ScriptLine line;
    if (!(words >> line.at_ms)) continue;
    std::string word;
    while (words >> word) {
      if (word.rfind("n=", 0) == 0) {
        line.count = std::atoi(word.c_str() + 2);
      } else {
        line.cn0.push_back(std::strtof(word.c_str(), nullptr));
      }
    }
    script.push_back(line);
  }
  return script;
}

// The report of the last script line whose time has come.
bool BuildReport(const std::vector<ScriptLine>& script, long long elapsed_ms, GnssSvStatus* out) {
  const ScriptLine* due = nullptr;
  for (const ScriptLine& line : script) {
    // Goes through the whole list, so the later line in the file wins even if its time is smaller;
    // scripts should be in time order.
    if (line.at_ms <= elapsed_ms) due = &line;
  }
  std::memset(out, 0, sizeof *out);
  out->size = sizeof *out;
  if (due == nullptr) return true;
  size_t listed = std::min(due->cn0.size(), static_cast<size_t>(GNSS_MAX_SVS));
  for (size_t i = 0; i < listed; ++i) {
    GnssSvInfo& sv = out->gnss_sv_list[i];
    sv.size = sizeof sv;
    sv.svid = static_cast<int16_t>(i + 1);
    sv.constellation = 1;
    sv.c_n0_dbhz = due->cn0[i];
  }
  // An n= word changes only the number reported, not the entries filled: "n=0 40 38" fills two
  // entries and reports none.
  out->num_svs = due->count >= 0 ? due->count : static_cast<int>(listed);
  return true;
}

// The module's thread: reports while the search runs.
void ReportLoop(void*) {
  GpsState& state = State();
  long long next_ms = 0;
  for (;;) {
    if (!state.started) {
      usleep(kIdlePollMs * 1000);
      // Zero means no schedule yet, so each new search waits a full interval before its first
      // report.
      next_ms = 0;
      continue;
    }
    long long now = NowMs();
    if (next_ms == 0) next_ms = now + kReportIntervalMs;
    if (now < next_ms) {
      // Sleeps in short steps so that a stop is noticed within about 50 ms, not after a whole
      // interval.
      usleep(static_cast<useconds_t>(std::min<long long>(next_ms - now, kIdlePollMs) * 1000));
      continue;
    }
    // Counts on from the due time rather than from now, so small delays do not add up: reports due
    // at 11000 and 12000 stay there even if the first goes out at 11020.
    next_ms += kReportIntervalMs;
    GnssSvStatus report;
    gnss_sv_status_callback callback;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      BuildReport(state.script, now - state.start_ms, &report);
      // Copied under the lock but called after its release, because the program's callback may
      // call GpsStart or GpsStop, which take the same lock.
      callback = state.callbacks.gnss_sv_status_cb;
    }
    Log("report " + std::to_string(report.num_svs));
    if (callback != nullptr) callback(&report);
  }
}

int GpsInit(GpsCallbacks* callbacks) {
  PhoneConfig config = PhoneConfig::Load();
  Log("init");
  if (callbacks == nullptr || config.GetInt("gps.init_fails", 0) != 0) return -1;
  GpsState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.callbacks = *callbacks;
  // The thread is made once and never ends. A repeated init only replaces the callbacks, which the
  // running thread picks up at its next report.
  if (!state.initialised && callbacks->create_thread_cb != nullptr) {
    callbacks->create_thread_cb("gps_sim", ReportLoop, nullptr);
  }
  state.initialised = true;
  return 0;
}

int GpsStart() {
  GpsState& state = State();
  Log("start");
  if (PhoneConfig::Load().GetInt("gps.start_fails", 0) != 0) return -1;
  gps_acquire_wakelock acquire;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.script = ReadScript();
    state.start_ms = NowMs();
    acquire = state.callbacks.acquire_wakelock_cb;
  }
  if (acquire != nullptr) acquire();
  // Raised last, so the thread cannot report from the previous search's script or start time.
  state.started = true;
  return 0;
}

int GpsStop() {
  GpsState& state = State();
  Log("stop");
  state.started = false;
  gps_release_wakelock release;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    release = state.callbacks.release_wakelock_cb;
  }
  if (release != nullptr) release();
  return 0;
}

// The thread and the state stay, so a later GpsInit reuses them.
void GpsCleanup() { Log("cleanup"); }

const GpsInterface kInterface = {sizeof(GpsInterface), GpsInit, GpsStart, GpsStop, GpsCleanup};

const GpsInterface* GetInterface(gps_device_t*) {
  Log("get_gps_interface");
  if (PhoneConfig::Load().Get("gps.interface") == "missing") return nullptr;
  return &kInterface;
}

int CloseDevice(hw_device_t* device) {
  // OpenDevice handed out the address of common, the first member, so the pointer is also that of
  // the whole allocation.
  delete reinterpret_cast<gps_device_t*>(device);
  return 0;
}

// The caller owns the new device until it calls the close function set here.
int OpenDevice(const hw_module_t* module, const char* id, hw_device_t** device) {
  if (id == nullptr || device == nullptr || std::strcmp(id, GPS_HARDWARE_MODULE_ID) != 0) {
    return -EINVAL;
  }
  auto* gps = new gps_device_t{};
  gps->common.module = const_cast<hw_module_t*>(module);
  gps->common.close = CloseDevice;
  gps->get_gps_interface = GetInterface;
  *device = &gps->common;
  return 0;
}

hw_module_methods_t kMethods = {OpenDevice};

}  // namespace

const hw_module_t kSimulatedGpsModule = {
    0, 1, 0, GPS_HARDWARE_MODULE_ID, "simulated GPS", "hwbench host", &kMethods, nullptr, {}};

}  // namespace host
