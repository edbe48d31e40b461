// The sensor calibrations on the simulated phone: the commands written to the
// sensor hub, the data file's answers, the order in which sensors are switched,
// the screen and the result kept in the board image.
#include <linux/input.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "items/tests/sensor_bench.h"
#include "testing/item_run.h"

namespace {

using sensor_bench::Bench;
using sensor_bench::kGreen;
using sensor_bench::kRed;
using sensor_bench::kWhite;

constexpr const char* kCmd = "/sys/class/qvtc_sensorhub/sensor_hub/calibrator_cmd";
constexpr const char* kData = "/sys/class/qvtc_sensorhub/sensor_hub/calibrator_data";

// The commands written to the sensor hub, in order.
std::vector<std::string> Commands(const harness::PhoneRoot& root) {
  // Filters the phone's log of file writes down to those for the command file and keeps what
  // follows the path. A logged "<kCmd>, tab, 1 4 1" becomes "1 4 1". Repeats stay in, so comparing
  // the result with a list checks the number of writes as well as their order.
  std::vector<std::string> out;
  std::istringstream in(root.WritesLog());
  std::string line;
  // The tab ends the path in a log line, so a file whose path merely starts with kCmd does not
  // match.
  const std::string prefix = std::string(kCmd) + "\t";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

// Where each text first appears in `log`, in the order given.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  // Each search begins where the previous text was found, so a text that occurs earlier in the log
  // alone fails the check.
  size_t last = 0;
  for (const std::string& line : lines) {
    size_t at = log.find(line, last);
    // ASSERT_NE in a void helper returns from the helper alone; the calling test is marked failed
    // but goes on to its next statement.
    ASSERT_NE(at, std::string::npos) << line;
    // The position is the start of the match, not its end. Two equal texts in a row would match
    // the same place, so the lists passed in must hold distinct texts.
    last = at;
  }
}

// How the data file answers: after step 1 and after step 3 ("" for no script).
struct Answers {
  // Null means that no data file is scripted, and after_commit is then ignored. The cases expect
  // "2" to lead on to step 3 and other answers to end the run as failed.
  const char* after_cali;
  // The cases expect "0" here to mean success; "5" makes the run fail although all the steps were
  // written.
  const char* after_commit;
};

// Links the two files: writing step1 to the command file changes what the data file answers to
// after_cali, and writing step3 changes it to after_commit. The steps must be spelled as the
// program writes them, such as "1 4 1" for the gyroscope.
void ScriptHub(const harness::PhoneRoot& root, const std::string& step1, const std::string& step3,
               const Answers& answers) {
  root.ScriptNode(kCmd, {""});
  if (answers.after_cali == nullptr) return;  // no data file at all
  // The first answer differs from both "2" and "0", so a data file read before any step was
  // written cannot pass for a success.
  root.ScriptNode(kData, {"9"});
  root.OnWrite(kCmd, step1, kData, answers.after_cali);
  root.OnWrite(kCmd, step3, kData, answers.after_commit);
}

// Any result other than 1 or 2 counts as unfinished, in particular the 0 that a run leaves when it
// decides nothing. VerdictColour splits the results the same way.
const char* Verdict(int result) {
  return result == 1 ? "Sensor Cali Success!"
                     : result == 2 ? "Sensor Cali Failed!" : "Sensor Cali Unfinish!";
}

unsigned VerdictColour(int result) { return result == 1 ? kGreen : result == 2 ? kRed : kWhite; }

// ---- Accelerometer, gyroscope, magnetic sensor. ----

struct CaliCase {
  const char* name;
  int id;
  // The second number of each command, equal to the sensor's handle in the service's list: 1, 4 or
  // 2 in these cases.
  int code;
  // Spelled as in the configuration's sensor lines, for example "GYROSCOPE", not as in the
  // service's list.
  const char* enable_name;  // the name sensor_enable logs
  Answers answers;
  int result;
  std::vector<std::string> commands;
};

class SensorCaliTest : public testing::TestWithParam<CaliCase> {};

TEST_P(SensorCaliTest, WritesTheStepsAndDecidesFromTheDataFile) {
  const CaliCase& c = GetParam();
  const std::string code = std::to_string(c.code);
  Bench b({{c.id, 1}}, "reading 1 10 1 2 9.8\nreading 4 10 0.1 0.1 0.1\nreading 2 10 40 5 3\n");
  ScriptHub(b.phone.root, "1 " + code + " 1", "3 " + code + " 1", c.answers);
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kProposed,
                              c.id == 51   ? "> Acceler Cali"
                              : c.id == 52 ? "> Gyroscope Cali"
                                           : "> Magnetic Cali"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
  const char* verdict = Verdict(c.result);
  ASSERT_TRUE(b.phone.WaitForScreen(verdict));
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, c.id), c.result);
  EXPECT_EQ(Commands(b.phone.root), c.commands);
  const harness::JournalFrame* screen = b.phone.LastScreenWith(verdict);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FindText(verdict)->rgba, VerdictColour(c.result));
  // The values were shown while the hub calibrated.
  const char* value = c.id == 51 ? "Z-axis:   9.8" : c.id == 52 ? "X-axis:   0.1" : "Azimuth:  40.0";
  EXPECT_NE(screen->FindText(value), nullptr) << value;
  // The sensor is on from after step 0 to the end.
  ExpectInOrder(b.phone.root.LogText(),
                {"sensor cali cmd write:0 " + code + " 1, ret = 0",
                 std::string("activate_sensors(ON) for '") + c.enable_name + "'",
                 "sensor cali cmd write:1 " + code + " 1", "sensor parameters: dalay = 0; opt = 0"});
  bool refused = c.answers.after_cali != nullptr && std::string(c.answers.after_cali) != "2";
  EXPECT_EQ(screen->FindText("Please Import Cali Data or Recali again!") != nullptr,
            c.id == 53 && refused);
}

// A gyroscope calibration whose data file answers `answers`; with step 3
// written or without.
constexpr bool kWithCommit = true;
constexpr bool kNoCommit = false;
CaliCase Gyro(const char* name, Answers answers, int result, bool commit) {
  std::vector<std::string> commands = {"0 4 1", "1 4 1"};
  if (commit) commands.push_back("3 4 1");
  return CaliCase{name, 52, 4, "GYROSCOPE", answers, result, commands};
}

INSTANTIATE_TEST_SUITE_P(
    Items, SensorCaliTest,
    testing::Values(
        CaliCase{"AccSuccess", 51, 1, "accelerometer", {"2", "0"}, 1, {"0 1 1", "1 1 1", "3 1 1"}},
        CaliCase{"AccRefusedAtStepOneWritesNoStepThree", 51, 1, "accelerometer", {"1", "0"}, 2,
                 {"0 1 1", "1 1 1"}},
        CaliCase{"AccFailsAtStepThree", 51, 1, "accelerometer", {"2", "5"}, 2,
                 {"0 1 1", "1 1 1", "3 1 1"}},
        CaliCase{"AccWithoutDataFileFails", 51, 1, "accelerometer", {nullptr, nullptr}, 2,
                 {"0 1 1", "1 1 1"}},
        CaliCase{"GyroSuccess", 52, 4, "GYROSCOPE", {"2", "0"}, 1, {"0 4 1", "1 4 1", "3 4 1"}},
        CaliCase{"MagSuccess", 53, 2, "Magnetic", {"2", "0"}, 1, {"0 2 1", "1 2 1", "3 2 1"}},
        CaliCase{"MagRefusedAsksForCaliData", 53, 2, "Magnetic", {"0", "0"}, 2,
                 {"0 2 1", "1 2 1"}},
        // Text where a number is expected, or a number beyond an int, fails
        // whatever atoi would have made of it; a number keeps its value.
        CaliCase{"AccTextAfterStepThreeFails", 51, 1, "accelerometer", {"2", "error"}, 2,
                 {"0 1 1", "1 1 1", "3 1 1"}},
        CaliCase{"MagTextAfterStepThreeFails", 53, 2, "Magnetic", {"2", "-"}, 2,
                 {"0 2 1", "1 2 1", "3 2 1"}},
        Gyro("GyroNAAfterStepThreeFails", {"2", "N/A"}, 2, kWithCommit),
        Gyro("GyroBlankLineAfterStepThreeFails", {"2", ""}, 2, kWithCommit),
        Gyro("GyroBeyondAnIntAfterStepThreeFails", {"2", "4294967296"}, 2, kWithCommit),
        Gyro("GyroBeyondAnIntAfterStepOneWritesNoStepThree", {"4294967298", "0"}, 2, kNoCommit),
        Gyro("GyroTextAfterStepOneWritesNoStepThree", {"error", "0"}, 2, kNoCommit),
        Gyro("GyroMinus40AfterStepThreeFails", {"2", "-40"}, 2, kWithCommit),
        Gyro("Gyro5AfterStepThreeFails", {"2", "5"}, 2, kWithCommit),
        Gyro("GyroNumbersWithBlanksSucceed", {" 2 ", "0 "}, 1, kWithCommit)),
    [](const testing::TestParamInfo<CaliCase>& info) { return info.param.name; });

// A data file that gives nothing to read decides nothing.
TEST(SensorCaliTest, AnEmptyDataFileLeavesTheRunUnfinished) {
  Bench b({{52, 1}}, "reading 4 10 0.1 0.1 0.1\n");
  b.phone.root.ScriptNode(kCmd, {""});
  b.phone.root.WriteFile(kData, "");
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kProposed, "> Gyroscope Cali"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 1));
  ASSERT_TRUE(b.phone.WaitForScreen("Sensor Cali Unfinish!"));
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, 52), 0);
  EXPECT_NE(b.phone.root.LogText().find("read calibrator_data length error"), std::string::npos);
}

// Without the service: the opening fails, nothing is written or recorded, and
// an earlier success stays in the image but is not shown.
TEST(SensorCaliTest, WithoutTheServiceTheRunIsUnfinished) {
  harness::PhoneDescription d = Bench::Describe({{52, 1}}, "", {"sensors.missing = -1"});
  d.files[bench::kBoardFile] = bench::ResultImage(bench::kBoardKind, {{52, 1}}, {{52, 1}});
  bench::Phone phone(d);
  phone.root.ScriptNode(kCmd, {""});
  phone.Start();
  ASSERT_TRUE(bench::OpenList(phone, bench::kProposed, "> Gyroscope Cali"));
  ASSERT_TRUE(bench::RunRow(phone, 0, 1));
  ASSERT_TRUE(phone.WaitForScreen("Sensor Cali Unfinish!"));
  const harness::JournalFrame* screen = phone.LastScreenWith("Sensor Cali Unfinish!");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->FindText("Open Sensor Failed!!")->rgba, kRed);
  EXPECT_TRUE(Commands(phone.root).empty());
  EXPECT_EQ(bench::ResultAfterLeaving(phone, 52), 1);
}

// A phone with the plug-in module that handles "AT+SENSORCALI".
harness::PhoneDescription PlugInPhone() {
  harness::PhoneDescription d = Bench::Describe({{51, 1}}, "", {});
  std::ifstream module(std::string(HWBENCH_TEST_MODULE_DIR) + "/libfxtest_sensor.so",
                       std::ios::binary);
  EXPECT_TRUE(module.good());
  std::stringstream bytes;
  bytes << module.rdbuf();
  d.files["/vendor/lib/fxdevice/libfxtest_sensor.so"] = bytes.str();
  return d;
}

// With a plug-in module that handles "AT+SENSORCALI" the module calibrates:
// nothing goes to the sensor hub or the sensors service.
TEST(SensorCaliTest, AccelerometerCalibrationGoesThroughThePlugIn) {
  bench::Phone phone(PlugInPhone());
  phone.root.ScriptNode(kCmd, {""});
  phone.Start();
  ASSERT_TRUE(bench::OpenList(phone, bench::kProposed, "> Acceler Cali"));
  ASSERT_TRUE(bench::RunRow(phone, 0, 1));
  ASSERT_TRUE(phone.WaitForScreen("Sensor Cali Success!"));
  const harness::JournalFrame* screen = phone.LastScreenWith("Sensor Cali Success!");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->FindText("Accelerometer Sensor"), nullptr);
  EXPECT_EQ(screen->FindText("Sensor Cali Success!")->rgba, kGreen);
  EXPECT_EQ(bench::ResultAfterLeaving(phone, 51), 1);
  EXPECT_NE(phone.root.ReadFile("/.sim/fxdevice.log").find("fxtest_sensor\tAT+SENSORCALI=1,0,2"),
            std::string::npos);
  EXPECT_TRUE(Commands(phone.root).empty());
  EXPECT_EQ(phone.root.ReadFile("/.sim/sensors.log"), "");
}

// The module's reply decides: the final result code ERROR fails the
// calibration, any other reply passes it.
TEST(SensorCaliTest, ThePlugInsReplyDecides) {
  struct Case {
    const char* reply;
    int result;
  } cases[] = {
      {"ERROR", 2},
      {"+CME ERROR: 3", 2},
      {"\r\nERROR\r\n", 2},
      {"OK", 1},
      {"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    harness::PhoneDescription d = PlugInPhone();
    d.files["/.sim/fxtest_sensorcali"] = c.reply;
    bench::Phone phone(d);
    phone.Start();
    ASSERT_TRUE(bench::OpenList(phone, bench::kProposed, "> Acceler Cali"));
    ASSERT_TRUE(bench::RunRow(phone, 0, 1));
    const char* verdict = Verdict(c.result);
    ASSERT_TRUE(phone.WaitForScreen(verdict));
    const harness::JournalFrame* screen = phone.LastScreenWith(verdict);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->FindText(verdict)->rgba, VerdictColour(c.result));
    EXPECT_EQ(bench::ResultAfterLeaving(phone, 51), c.result);
    EXPECT_NE(phone.root.ReadFile("/.sim/fxdevice.log").find("fxtest_sensor\tAT+SENSORCALI=1,0,2"),
              std::string::npos);
  }
}

// ---- Proximity sensor. ----

constexpr double kProximityClockRate = 5;

TEST(ProximityCaliTest, AutomaticCalibrationWithoutShelter) {
  struct Case {
    const char* name;
    Answers answers;
    int result;
    std::vector<std::string> commands;
  } cases[] = {
      {"Success", {"2", "0"}, 1, {"0 8 1", "1 8 1", "3 8 1"}},
      {"Refused", {"7", "0"}, 2, {"0 8 1", "1 8 1"}},
      {"TextAfterStepThreeFails", {"2", "error"}, 2, {"0 8 1", "1 8 1", "3 8 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b({{54, 1}}, "reading 8 10 1\nreading 8 1000 0\n");
    ScriptHub(b.phone.root, "1 8 1", "3 8 1", c.answers);
    // The worker must take the near reading within the calibration's wait, 3 s
    // of program time after it: 600 ms of real time at this rate.
    b.phone.Start(kProximityClockRate);
    ASSERT_TRUE(bench::OpenList(b.phone, bench::kProposed, "> Proximity Auto Cali"));
    ASSERT_TRUE(bench::RunRow(b.phone, 1, 2));
    ASSERT_TRUE(b.phone.WaitForScreen(Verdict(c.result)));
    EXPECT_EQ(bench::ResultAfterLeaving(b.phone, 54), c.result);
    EXPECT_EQ(Commands(b.phone.root), c.commands);
    const harness::JournalFrame* screen = b.phone.LastScreenWith(Verdict(c.result));
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText("Proximity Sensor Near"), nullptr);
    // Light before proximity on; proximity before light off.
    ExpectInOrder(b.ServiceLog(), {"activate 5 1", "activate 8 1", "activate 8 0", "activate 5 0"});
    ExpectInOrder(b.phone.root.LogText(),
                  {"sensor cali cmd write:0 8 1", "activate_sensors(ON) for 'Light Sensor'",
                   "activate_sensors(ON) for 'Proximity Sensor'", "sensor cali cmd write:1 8 1"});
  }
}

struct ManualCase {
  const char* name;
  std::vector<int> first_keys;  // keys at the 3 cm prompt (0: touch Start)
  std::vector<int> second_keys;
  int result;
  std::vector<std::string> commands;
  Answers answers = {"2", "0"};
};

class ManualProximityCaliTest : public testing::TestWithParam<ManualCase> {};

TEST_P(ManualProximityCaliTest, CalibratesAtTwoShelterDistances) {
  const ManualCase& c = GetParam();
  Bench b({{54, 1}}, "reading 8 10 1\n");
  ScriptHub(b.phone.root, "1 8", "3 8", c.answers);
  b.phone.Start();
  ASSERT_TRUE(bench::OpenList(b.phone, bench::kProposed, "> Proximity Manual Cali"));
  ASSERT_TRUE(bench::RunRow(b.phone, 0, 2));
  int waits = 0;
  for (const std::vector<int>* keys : {&c.first_keys, &c.second_keys}) {
    for (int key : *keys) {
      ++waits;
      ASSERT_TRUE(harness::WaitUntil(
          [&] { return b.phone.CountLog("ui_handle_button: mmitest waite key") >= waits; },
          harness::kPatience));
      if (key == 0) {
        b.phone.TouchNext();
      } else {
        b.phone.program->PressKey(0, key);
      }
    }
  }
  ASSERT_TRUE(b.phone.WaitForScreen(Verdict(c.result)));
  EXPECT_EQ(bench::ResultAfterLeaving(b.phone, 54), c.result);
  EXPECT_EQ(Commands(b.phone.root), c.commands);
  EXPECT_EQ(b.phone.CountLog("ui_handle_button: mmitest waite key"), waits);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ManualProximityCaliTest,
    testing::Values(
        // Volume-down at the first prompt only waits again.
        ManualCase{"StartAtBothDistances", {KEY_VOLUMEDOWN, 0}, {0}, 1,
                   {"0 8 5", "1 8", "3 8", "0 8 6", "1 8", "3 8"}},
        ManualCase{"PowerFailsAndIsRecorded", {KEY_POWER}, {}, 2, {}},
        ManualCase{"VolumeUpLeavesItUnfinished", {KEY_VOLUMEUP}, {}, 0, {}},
        ManualCase{"PowerAtTheSecondDistance", {0}, {KEY_POWER}, 2, {"0 8 5", "1 8", "3 8"}},
        // A failed reading fails the first distance: the second is not asked for.
        ManualCase{"TextAfterStepThreeFailsTheFirstDistance", {0}, {}, 2,
                   {"0 8 5", "1 8", "3 8"}, {"2", "-"}}),
    [](const testing::TestParamInfo<ManualCase>& info) { return info.param.name; });

}  // namespace
