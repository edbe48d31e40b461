// Test fixture of the modem and plug-in areas: the test process runs on a
// simulated phone root with a fast clock, the simulated modem serving its AT
// ports, and the test plug-in modules copied in where a test asks.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "modem/chnl_modem.h"
#include "modem/eng_modules.h"
#include "modem_sim.h"
#include "real_libc.h"
#include "tests/layer_fixture.h"
#include "virtual_clock.h"

// Program time runs this much faster, so the 5-second reply time-out takes half a
// second: short for tests, long for a loaded machine.
constexpr double kTestClockRate = 10;

class ModemFixture : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The test modules find the root, and so their log, by the environment.
    setenv("HWBENCH_ROOT", root().path().c_str(), 1);
    host::SetClockRate(kTestClockRate);
    ResetModemState();
  }
  void TearDown() override {
    StopModem();
    host::SetClockRate(1);
    unsetenv("HWBENCH_ROOT");
    LayerTest::TearDown();
  }

  void StartModem(const std::string& script, bool lte = true) {
    modem_sim_config config;
    config.root = root().path();
    config.lte = lte;
    config.script = script;
    std::string error;
    sim_ = modem_sim_start(config, &error);
    ASSERT_NE(sim_, nullptr) << error;
  }
  void StopModem() {
    modem_sim_stop(sim_);
    sim_ = nullptr;
  }

  // The program's modem state as it is before start-up.
  static void ResetModemState() {
    modem_type_w = 0;
    sim_count = 0;
    modem_init_done = 0;
    s_modem_conf = -1;
    for (char* text : {modem_version, cali_info, cali_info1, cali_info2}) text[0] = '\0';
    imei1[0] = imei2[0] = '\0';
  }
  void SetModemProperties(bool lte, const std::string& sims) const {
    root().SetProperty("persist.modem.l.enable", lte ? "1" : "0");
    root().SetProperty(lte ? "ro.modem.l.count" : "ro.modem.w.count", sims);
  }

  // Android log lines that contain `text`.
  int LogCount(const std::string& text) const {
    std::istringstream log(root().LogText());
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find(text) != std::string::npos;
    return n;
  }
  // What the test modules logged ("module<TAB>text" lines).
  std::string ModuleLog() const { return ReadHostFile(root().SimPath("fxdevice.log")); }
  std::string RootPath(const std::string& program_path) const {
    return root().HostPath(program_path);
  }

  // Copies built test modules into the module directory.
  void InstallModules(std::initializer_list<const char*> modules) const {
    for (const char* module : modules)
      InstallModuleAt(module, std::string(ENG_MODULES_DIR) + "/lib" + module + ".so");
  }
  void InstallModuleAt(const std::string& module, const std::string& program_path) const {
    std::filesystem::path to = RootPath(program_path);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(std::string(HWBENCH_TEST_MODULE_DIR) + "/lib" + module + ".so", to,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void InstallLink(const std::string& name, const std::string& target) const {
    std::filesystem::path at = RootPath(std::string(ENG_MODULES_DIR) + "/" + name);
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::create_symlink(target, at);
  }
  void InstallFile(const std::string& name, const std::string& content) const {
    root().WriteFile(std::string(ENG_MODULES_DIR) + "/" + name, content);
  }

  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static int OpenDescriptorCount() {
    int n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
         it != std::filesystem::directory_iterator(); ++it)
      n++;
    return n;
  }
  static void SleepRealMs(int ms) { __real_usleep(static_cast<useconds_t>(ms) * 1000); }

  modem_sim* sim_ = nullptr;
};
