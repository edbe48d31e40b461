// The NFC controller's NCI hardware module of the simulated phone (module
// "nfc_nci", device "nci"). Opening the device starts a thread of its own that
// delivers the module's events and the controller's packets to the stack's
// callbacks, each after a delay of program time: the open outcome, the reply to
// each command it knows, the post-initialisation event, and after the discover
// command the tag packets.
//
// Knobs (phone.conf):
//   nfc_hal.device_open = fail       opening the device fails
//   nfc_hal.open = ok | reset | bad_reset | fail | silent
//       open completed (default), the controller's reset notification instead,
//       a wrong reset notification, a failed open, or nothing
//   nfc_hal.reset, nfc_hal.init, nfc_hal.discover_map, nfc_hal.discover =
//       hex bytes of that reply, or "silent"
//   nfc_hal.post_init = ok | fail | silent
//   nfc_hal.tag = packets after the discover reply, hex, separated by ","; "none"
//   nfc_hal.tag_delay_ms = program ms before each of them (default 500)
//   nfc_hal.tag_len = length reported for each of them (default their own; a
//       longer one is padded with zero bytes)
//   nfc_hal.delay_ms = program ms before every other delivery (default 10)
// Log: <root>/.sim/nfc_hal.log: "open", "write HEX", "core_initialized HEX",
// "close", "device close".
#include <hardware/hardware.h>
#include <hardware/nfc.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phone_config.h"
#include "root_path.h"
#include "sec_nfc_device.h"
#include "sim_files.h"

namespace {

constexpr long kDefaultDelayMs = 10;
constexpr long kDefaultTagDelayMs = 500;
constexpr size_t kInitRspLen = 23;  // what core_initialized is handed

const char kResetRsp[] = "40 00 03 00 11 01";
const char kBadResetRsp[] = "40 00 03 00 11 00";
// Firmware 2.1.772 in bytes 19..21.
const char kInitRsp[] = "40 01 14 00 03 1E 03 00 03 01 02 03 08 00 00 FF 04 01 00 21 03 04 00";
const char kDiscoverMapRsp[] = "41 00 01 00";
const char kDiscoverRsp[] = "41 03 01 00";
// A Type 2 tag (frame interface, T2T protocol) in poll mode A.
const char kDefaultTag[] = "61 05 0F 01 01 02 00 FF 01 0A 04 00 04 11 22 33 44 01 00 00";

struct Command {
  std::vector<uint8_t> frame;
  const char* knob;
  const char* reply;
};

const Command kCommands[] = {
    {{0x20, 0x00, 0x01, 0x01}, "nfc_hal.reset", kResetRsp},
    {{0x20, 0x01, 0x00}, "nfc_hal.init", kInitRsp},
    {{0x21, 0x00, 0x07, 0x02, 0x04, 0x03, 0x02, 0x05, 0x03, 0x03}, "nfc_hal.discover_map",
     kDiscoverMapRsp},
};
// After its reply the discover command brings the tags.
const std::vector<uint8_t> kDiscoverHead = {0x21, 0x03};

void Log(const std::string& line) { host::AppendHostFile(host::SimPath("nfc_hal.log"), line + "\n"); }

struct Delivery {
  long delay_ms;
  bool event;
  nfc_event_t code;
  nfc_status_t status;
  std::vector<uint8_t> data;
};

struct NfcSim {
  nfc_nci_device_t device;  // first: the stack's pointer is the simulator's
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Delivery> queue;
  bool stop = false;
  std::thread thread;
  nfc_stack_callback_t* on_event = nullptr;
  nfc_stack_data_callback_t* on_data = nullptr;
};

NfcSim* Sim(const nfc_nci_device_t* dev) {
  return reinterpret_cast<NfcSim*>(const_cast<nfc_nci_device_t*>(dev));
}

void Run(NfcSim* sim) {
  for (;;) {
    Delivery next;
    {
      std::unique_lock<std::mutex> hold(sim->lock);
      sim->wake.wait(hold, [&] { return sim->stop || !sim->queue.empty(); });
      if (sim->stop) return;
      next = std::move(sim->queue.front());
      sim->queue.pop_front();
    }
    if (next.delay_ms > 0) usleep(static_cast<useconds_t>(next.delay_ms) * 1000);
    std::lock_guard<std::mutex> hold(sim->lock);
    if (sim->stop) return;
    if (next.event) {
      sim->on_event(next.code, next.status);
    } else {
      sim->on_data(static_cast<uint16_t>(next.data.size()), next.data.data());
    }
  }
}

void Queue(NfcSim* sim, Delivery delivery) {
  std::lock_guard<std::mutex> hold(sim->lock);
  sim->queue.push_back(std::move(delivery));
  sim->wake.notify_one();
}

void QueueEvent(NfcSim* sim, nfc_event_t code, nfc_status_t status, long delay_ms) {
  Queue(sim, {delay_ms, true, code, status, {}});
}

void QueueHex(NfcSim* sim, const std::string& text, long delay_ms) {
  if (auto bytes = host::ParseHexBytes(text)) Queue(sim, {delay_ms, false, 0, 0, *bytes});
}

// Queues the packet a knob names (its default unless set); "silent" queues nothing.
void QueuePacket(NfcSim* sim, const host::PhoneConfig& config, const char* knob,
                 const char* fallback, long delay_ms) {
  std::string text = config.Get(knob, fallback);
  if (text != "silent") QueueHex(sim, text, delay_ms);
}

void QueueTags(NfcSim* sim, const host::PhoneConfig& config) {
  std::string tags = config.Get("nfc_hal.tag", kDefaultTag);
  if (tags == "none") return;
  long delay = config.GetInt("nfc_hal.tag_delay_ms", kDefaultTagDelayMs);
  long reported = config.GetInt("nfc_hal.tag_len", 0);
  size_t start = 0;
  while (start <= tags.size()) {
    size_t comma = tags.find(',', start);
    if (comma == std::string::npos) comma = tags.size();
    if (auto bytes = host::ParseHexBytes(tags.substr(start, comma - start))) {
      if (reported > 0) bytes->resize(static_cast<size_t>(reported));
      if (!bytes->empty()) Queue(sim, {delay, false, 0, 0, *bytes});
    }
    start = comma + 1;
  }
}

int SimOpen(const nfc_nci_device_t* dev, nfc_stack_callback_t* on_event,
            nfc_stack_data_callback_t* on_data) {
  Log("open");
  NfcSim* sim = Sim(dev);
  host::PhoneConfig config = host::PhoneConfig::Load();
  long delay = config.GetInt("nfc_hal.delay_ms", kDefaultDelayMs);
  {
    std::lock_guard<std::mutex> hold(sim->lock);
    sim->on_event = on_event;
    sim->on_data = on_data;
    sim->stop = false;
  }
  if (!sim->thread.joinable()) sim->thread = std::thread(Run, sim);
  std::string open = config.Get("nfc_hal.open", "ok");
  if (open == "ok") QueueEvent(sim, HAL_NFC_OPEN_CPLT_EVT, HAL_NFC_STATUS_OK, delay);
  if (open == "fail") QueueEvent(sim, HAL_NFC_OPEN_CPLT_EVT, HAL_NFC_STATUS_FAILED, delay);
  if (open == "reset") QueueHex(sim, kResetRsp, delay);
  if (open == "bad_reset") QueueHex(sim, kBadResetRsp, delay);
  return 0;
}

int SimWrite(const nfc_nci_device_t* dev, uint16_t len, const uint8_t* data) {
  Log("write " + host::HexBytes(data, len));
  NfcSim* sim = Sim(dev);
  host::PhoneConfig config = host::PhoneConfig::Load();
  long delay = config.GetInt("nfc_hal.delay_ms", kDefaultDelayMs);
  for (const Command& command : kCommands) {
    if (command.frame.size() == len && std::memcmp(command.frame.data(), data, len) == 0) {
      QueuePacket(sim, config, command.knob, command.reply, delay);
      return len;
    }
  }
  if (len >= kDiscoverHead.size() && std::memcmp(kDiscoverHead.data(), data, kDiscoverHead.size()) == 0) {
    QueuePacket(sim, config, "nfc_hal.discover", kDiscoverRsp, delay);
    if (config.Get("nfc_hal.discover", "") != "silent") QueueTags(sim, config);
  }
  return len;
}

int SimCoreInitialized(const nfc_nci_device_t* dev, uint8_t* init_rsp) {
  Log("core_initialized " + host::HexBytes(init_rsp, kInitRspLen));
  NfcSim* sim = Sim(dev);
  host::PhoneConfig config = host::PhoneConfig::Load();
  long delay = config.GetInt("nfc_hal.delay_ms", kDefaultDelayMs);
  std::string post_init = config.Get("nfc_hal.post_init", "ok");
  if (post_init != "silent") {
    QueueEvent(sim, HAL_NFC_POST_INIT_CPLT_EVT,
               post_init == "ok" ? HAL_NFC_STATUS_OK : HAL_NFC_STATUS_FAILED, delay);
  }
  return 0;
}

// Stops the thread: no callback runs after this returns.
void Stop(NfcSim* sim) {
  {
    std::lock_guard<std::mutex> hold(sim->lock);
    sim->stop = true;
    sim->queue.clear();
    sim->wake.notify_one();
  }
  if (sim->thread.joinable()) sim->thread.join();
}

int SimClose(const nfc_nci_device_t* dev) {
  Log("close");
  Stop(Sim(dev));
  return 0;
}

int SimDeviceClose(hw_device_t* common) {
  Log("device close");
  NfcSim* sim = reinterpret_cast<NfcSim*>(common);
  Stop(sim);
  delete sim;
  return 0;
}

int SimModuleOpen(const hw_module_t* module, const char* id, hw_device_t** device) {
  if (id == nullptr || std::strcmp(id, NFC_NCI_CONTROLLER) != 0) return -EINVAL;
  if (host::PhoneConfig::Load().Get("nfc_hal.device_open") == "fail") return -ENODEV;
  NfcSim* sim = new NfcSim();
  std::memset(&sim->device, 0, sizeof sim->device);
  sim->device.common.module = const_cast<hw_module_t*>(module);
  sim->device.common.close = SimDeviceClose;
  sim->device.open = SimOpen;
  sim->device.write = SimWrite;
  sim->device.core_initialized = SimCoreInitialized;
  sim->device.close = SimClose;
  *device = &sim->device.common;
  return 0;
}

hw_module_methods_t kMethods = {SimModuleOpen};

}  // namespace

extern const hw_module_t kSimulatedNfcModule;
const hw_module_t kSimulatedNfcModule = {
    0, 1, 0, NFC_NCI_HARDWARE_MODULE_ID, "simulated NFC controller", "hwbench", &kMethods,
    nullptr, {}};
