/*
 * Plays a Bluetooth stack for the program: calls through the interface table arrive on the
 * caller's threads and mostly queue work, which StackThread takes out in order and turns into
 * callbacks. One process-wide BluetoothState, guarded by its lock, links the two sides. Enable
 * reaches the queue through the caller's wake alarm when it has one, and StartDiscovery needs the
 * adapter to be on already. Init has to come first, since events posted while the stack is down
 * are dropped; Cleanup drains the queue and joins the thread, after which Init may start a new
 * one.
 */
#include "bluetooth_hal.h"

#include <hardware/bluetooth.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phone_config.h"
#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

constexpr long kDefaultEnableMs = 200;
constexpr long kDefaultInquiryMs = 30000;
constexpr int kPollUs = 5 * 1000;  // program time between looks at the queue

struct Device {
  std::vector<uint8_t> address;
  std::string name;
};

// The stack: callbacks run on `thread` from the event queue.
struct BluetoothState {
  std::mutex lock;
  bt_callbacks_t callbacks{};
  bt_os_callouts_t callouts{};
  bool have_callouts = false;
  std::deque<std::function<void()>> events;
  std::thread thread;
  bool running = false;
  bool adapter_on = false;
  bool discovering = false;
  bool cancel = false;
  // On the NowMs clock: a discovery begun at 5000 with an inquiry of 30000 ends at the first idle
  // look at or after 35000.
  long long inquiry_end_ms = 0;
  int alarms_running = 0;  // wake-alarm callbacks inside the stack
};

BluetoothState& State() {
  static BluetoothState* state = new BluetoothState();  // outlives late alarms
  return *state;
}

void Log(const std::string& line) { AppendHostFile(SimPath("bluetooth.log"), line + "\n"); }

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Queues an event for the stack's thread (dropped when the stack is down).
void Post(std::function<void()> event) {
  BluetoothState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Testing the flag under the lock that Cleanup clears it under leaves two outcomes: the event is
  // queued before the stop and still runs, or it is dropped.
  if (state.running) state.events.push_back(std::move(event));
}

// Steps through the address three characters at a time and reads two hex digits, so "AA:BB:CC"
// gives the three bytes AA, BB and CC. A line without a tab is all address and its device has an
// empty name.
std::vector<Device> ReadDevices() {
  std::vector<Device> devices;
  for (const std::string& line : SplitLines(ReadHostFile(SimPath("bt_devices")))) {
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    std::string address = line.substr(0, tab);
    Device device;
    device.name = tab == std::string::npos ? "" : line.substr(tab + 1);
    for (size_t at = 0; at < address.size(); at += 3) {
      device.address.push_back(
          static_cast<uint8_t>(std::strtoul(address.substr(at, 2).c_str(), nullptr, 16)));
    }
    devices.push_back(device);
  }
  return devices;
}

// The properties point into this call's own copy of the device, so they are valid only until the
// callback returns. The name's length travels in the property and counts no terminator.
void ReportDevice(const bt_callbacks_t& callbacks, Device device) {
  if (callbacks.device_found_cb == nullptr) return;
  bt_property_t properties[2] = {
      {BT_PROPERTY_BDNAME, static_cast<int>(device.name.size()), device.name.data()},
      {BT_PROPERTY_BDADDR, static_cast<int>(device.address.size()), device.address.data()},
  };
  callbacks.device_found_cb(2, properties);
}

void ReportDiscovery(bt_discovery_state_t discovery) {
  bt_callbacks_t callbacks = State().callbacks;
  if (callbacks.discovery_state_changed_cb != nullptr) {
    callbacks.discovery_state_changed_cb(discovery);
  }
}

void ReportAdapter(bool on) {
  BluetoothState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // A change to the state the adapter already has is neither logged nor reported, so a repeated
    // enable or disable gives no second callback.
    if (state.adapter_on == on) return;
    state.adapter_on = on;
  }
  Log(on ? "adapter on" : "adapter off");
  if (state.callbacks.adapter_state_changed_cb != nullptr) {
    state.callbacks.adapter_state_changed_cb(on ? BT_STATE_ON : BT_STATE_OFF);
  }
}

// Ends a discovery that runs: cancelled, adapter off or inquiry time over.
void MaybeEndDiscovery(bool force) {
  BluetoothState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.discovering) return;
    if (!force && !state.cancel && NowMs() < state.inquiry_end_ms) return;
    // The flag is cleared under the lock, which makes the stop reported once, and the callback
    // runs after the lock is released: the mutex is not recursive, and a callback may call
    // StartDiscovery or CancelDiscovery, which take it.
    state.discovering = false;
  }
  Log("discovery stopped");
  ReportDiscovery(BT_DISCOVERY_STOPPED);
}

void StackThread() {
  BluetoothState& state = State();
  if (state.callbacks.thread_evt_cb != nullptr) state.callbacks.thread_evt_cb(ASSOCIATE_JVM);
  for (;;) {
    std::function<void()> event;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      // The queue is looked at before the running flag. The other way round, a Disable followed at
      // once by Cleanup could lose its adapter-off report.
      if (!state.events.empty()) {
        event = std::move(state.events.front());
        state.events.pop_front();
      } else if (!state.running) {
        break;
      }
    }
    if (event) {
      event();
      continue;
    }
    // Reached only with an empty queue, so cancellation and the end of the inquiry time take
    // effect after all queued events have run.
    MaybeEndDiscovery(false);
    usleep(kPollUs);
  }
  if (state.callbacks.thread_evt_cb != nullptr) state.callbacks.thread_evt_cb(DISASSOCIATE_JVM);
}

// A wake alarm's callback runs inside the stack: one that comes after the
// cleanup, or a cleanup that meets one, is logged.
struct AlarmScope {
  AlarmScope() {
    BluetoothState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.running) Log("wake alarm after cleanup");
    // Counted even after the cleanup, so that the destructor's decrement always has its match.
    ++state.alarms_running;
  }
  ~AlarmScope() {
    BluetoothState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    --state.alarms_running;
  }
  AlarmScope(const AlarmScope&) = delete;
  AlarmScope& operator=(const AlarmScope&) = delete;
};

// Declared ahead because SetNextAlarm passes it to the callout and it calls SetNextAlarm in turn.
void RepeatAlarm(void*);

// With bt.alarm_repeat_ms, each wake alarm sets the next one from its callback,
// as a stack's timers do, for as long as the stack runs.
void SetNextAlarm() {
  long repeat = PhoneConfig::Load().GetInt("bt.alarm_repeat_ms", 0);
  if (repeat <= 0) return;
  BluetoothState& state = State();
  // The callout is picked under the lock but called outside it, because the alarm's callback takes
  // the same lock in AlarmScope.
  set_wake_alarm_callout alarm = nullptr;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.running && state.have_callouts) alarm = state.callouts.set_wake_alarm;
  }
  if (alarm != nullptr) alarm(static_cast<uint64_t>(repeat), true, RepeatAlarm, nullptr);
}

void RepeatAlarm(void*) {
  AlarmScope scope;
  SetNextAlarm();
}

void AdapterAlarm(void*) {
  AlarmScope scope;
  Log("wake alarm");
  // The alarm runs on a thread of the caller's choosing; posting moves the adapter callback to the
  // stack's thread.
  Post([] { ReportAdapter(true); });
  SetNextAlarm();
}

int Init(bt_callbacks_t* callbacks) {
  Log("init");
  BluetoothState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (callbacks == nullptr || state.running) return BT_STATUS_FAIL;
  state.callbacks = *callbacks;
  state.running = true;
  state.adapter_on = false;
  state.discovering = false;
  state.events.clear();
  // Started last: the new thread reads the callbacks without the lock, so they must be in place
  // before it exists. Its first look at the queue waits until this function lets go of the lock.
  state.thread = std::thread(StackThread);
  return BT_STATUS_SUCCESS;
}

// The callouts are copied and, unlike the callbacks, not touched by Init, so they may be set
// before or after it and stay set through a Cleanup.
int SetOsCallouts(bt_os_callouts_t* callouts) {
  Log("set_os_callouts");
  BluetoothState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (callouts == nullptr) return BT_STATUS_FAIL;
  state.callouts = *callouts;
  state.have_callouts = true;
  return BT_STATUS_SUCCESS;
}

int Enable(bool guest_mode) {
  Log(std::string("enable guest=") + (guest_mode ? "1" : "0"));
  PhoneConfig config = PhoneConfig::Load();
  if (config.GetInt("bt.enable_fails", 0) != 0) return BT_STATUS_FAIL;
  // Reports success but arms no alarm and posts nothing, so the caller waits for an adapter that
  // does not come up.
  if (config.Get("bt.adapter") == "never") return BT_STATUS_SUCCESS;
  long delay = config.GetInt("bt.enable_ms", kDefaultEnableMs);
  BluetoothState& state = State();
  set_wake_alarm_callout alarm = state.have_callouts ? state.callouts.set_wake_alarm : nullptr;
  // Without a callout, or when the callout refuses the alarm, the adapter comes up at once instead
  // of after the delay.
  if (alarm == nullptr || !alarm(static_cast<uint64_t>(delay), true, AdapterAlarm, nullptr)) {
    Log("no wake alarm");
    Post([] { ReportAdapter(true); });
  }
  return BT_STATUS_SUCCESS;
}

int Disable() {
  Log("disable");
  Post([] {
    // Forced, so a running discovery is reported as stopped before the adapter is reported off.
    MaybeEndDiscovery(true);
    ReportAdapter(false);
  });
  return BT_STATUS_SUCCESS;
}

void Cleanup() {
  Log("cleanup");
  BluetoothState& state = State();
  // The thread is moved out under the lock and joined after it is released, because the stack's
  // thread needs the lock to drain its queue. A second Cleanup finds nothing to join.
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.alarms_running > 0) Log("cleanup while a wake alarm runs");
    state.running = false;  // the thread runs what is queued, then ends
    thread = std::move(state.thread);
  }
  if (thread.joinable()) thread.join();
}

int SetAdapterProperty(const bt_property_t* property) {
  if (property == nullptr) return BT_STATUS_FAIL;
  // Only the first byte of the value is logged; -1, which no byte can give, marks a property
  // without a value.
  int value = property->len >= 1 && property->val != nullptr
                  ? *static_cast<const uint8_t*>(property->val)
                  : -1;
  Log("set_adapter_property type=" + std::to_string(property->type) +
      " len=" + std::to_string(property->len) + " value=" + std::to_string(value));
  return BT_STATUS_SUCCESS;
}

int StartDiscovery() {
  Log("start_discovery");
  BluetoothState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.adapter_on) return BT_STATUS_NOT_READY;
  }
  long inquiry = PhoneConfig::Load().GetInt("bt.inquiry_ms", kDefaultInquiryMs);
  // The inquiry time starts when the event runs, not when the call is made. The start and the
  // whole burst of devices are one event, so no stop can be reported between them.
  Post([inquiry] {
    BluetoothState& s = State();
    {
      std::lock_guard<std::mutex> guard(s.lock);
      s.discovering = true;
      s.cancel = false;
      s.inquiry_end_ms = NowMs() + inquiry;
    }
    ReportDiscovery(BT_DISCOVERY_STARTED);
    for (const Device& device : ReadDevices()) ReportDevice(s.callbacks, device);
  });
  return BT_STATUS_SUCCESS;
}

int CancelDiscovery() {
  Log("cancel_discovery");
  BluetoothState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.cancel = true;
  return BT_STATUS_SUCCESS;
}

// Filled by position, so the order has to follow the fields of bt_interface_t.
const bt_interface_t kInterface = {
    sizeof(bt_interface_t), Init, Enable, Disable, Cleanup, SetAdapterProperty,
    StartDiscovery, CancelDiscovery, SetOsCallouts,
};

const bt_interface_t* GetInterface() { return &kInterface; }

int CloseDevice(hw_device_t* device) {
  // The cast back relies on `common` being the first member of bluetooth_device_t. The caller owns
  // what OpenDevice gave it and frees it through this function.
  delete reinterpret_cast<bluetooth_device_t*>(device);
  return 0;
}

int OpenDevice(const hw_module_t* module, const char* id, hw_device_t** device) {
  if (id == nullptr || device == nullptr || std::strcmp(id, BT_STACK_MODULE_ID) != 0) {
    return -EINVAL;
  }
  auto* bt = new bluetooth_device_t{};
  bt->common.module = const_cast<hw_module_t*>(module);
  bt->common.close = CloseDevice;
  bt->get_bluetooth_interface = GetInterface;
  *device = &bt->common;
  return 0;
}

hw_module_methods_t kMethods = {OpenDevice};

}  // namespace

const hw_module_t kSimulatedBluetoothModule = {
    0, 1, 0, BT_HARDWARE_MODULE_ID, "simulated Bluetooth", "hwbench host", &kMethods, nullptr,
    {}};

}  // namespace host
