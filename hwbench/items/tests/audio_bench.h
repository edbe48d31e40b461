// The simulated phone of the audio tests: the audio control pipe as a FIFO, the
// simulated modem serving the loop commands, and the audio test module where a
// test installs it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modem_sim.h"
#include "sim_files.h"
#include "testing/bench_phone.h"

namespace items_test {

constexpr double kAudioClockRate = 20;
const char kAudioPipe[] = "/dev/pipe/mmi.audio.ctrl";
const char kAudioPipeFallback[] = "/data/local/media/mmi.audio.ctrl";

inline harness::PhoneDescription AudioDescription(const bench::Support& support) {
  harness::PhoneDescription d = bench::Describe(support);
  d.properties["persist.modem.l.enable"] = "1";
  return d;
}

class AudioPhone {
 public:
  explicit AudioPhone(const harness::PhoneDescription& d) : phone(d) {}
  ~AudioPhone() {
    phone.program.reset();
    if (modem_ != nullptr) modem_sim_stop(modem_);
  }

  // A FIFO at a program path (the control pipe or its fallback).
  void AddPipe(const std::string& program_path) const {
    std::string host = phone.root.HostPath(program_path);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    ASSERT_EQ(mkfifo(host.c_str(), 0666), 0) << host;
  }
  void InstallAudioModule() const {
    std::filesystem::path to = phone.root.HostPath("/vendor/lib/fxdevice/libfxtest_audio.so");
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(std::string(HWBENCH_TEST_MODULE_DIR) + "/libfxtest_audio.so", to);
  }
  void StartModem() {
    modem_sim_config config;
    config.root = phone.root.path();
    config.lte = true;
    config.script = modem_sim_default_script();
    config.clock_rate = kAudioClockRate;
    std::string error;
    modem_ = modem_sim_start(config, &error);
    ASSERT_NE(modem_, nullptr) << error;
  }
  void Start(double clock_rate = kAudioClockRate) { phone.Start(clock_rate); }

  // The modem commands received so far, "|"-joined.
  std::string ModemCommands() const {
    std::string out;
    for (const modem_sim_command& c : modem_sim_received(modem_)) {
      out += (out.empty() ? "" : "|") + c.command;
    }
    return out;
  }
  bool WaitForModemCommands(size_t count) const {
    return modem_sim_wait_received(modem_, count, static_cast<int>(harness::kPatience.count()));
  }
  // What the modules and the control pipe received.
  std::string ModuleLog() const { return host::ReadHostFile(phone.root.SimPath("fxdevice.log")); }
  std::string PipeLog() const { return host::ReadHostFile(phone.root.SimPath("audio_ctrl.log")); }

  bench::Phone phone;

 private:
  modem_sim* modem_ = nullptr;
};

}  // namespace items_test
