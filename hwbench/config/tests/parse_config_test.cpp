// The configuration reader on a simulated phone: a table of PCBA.conf files and
// the support, sensor and key tables and log lines each one leaves.
#include "config/parse_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/layer_fixture.h"

namespace {

// Checks the configuration reader by writing a simulated PCBA.conf, parsing it and comparing the
// global tables and the log with what each row expects. Since the tables are globals that
// parse_config does not clear, each round first installs a new phone root and then resets them.
// The table-driven test covers whole files, a second one the menu key question, and the last two
// call the field and name helpers directly, without a phone.
struct Key {
  int code;
  std::string name;
  std::string label;
};

// One file and everything it must leave behind. The maps hold only the entries that differ from
// zero or empty; the test checks all other slots for being untouched, so a row also proves that
// nothing was stored elsewhere. The defaults let a row stop after its last interesting member.
struct ConfigCase {
  const char* what;
  std::string file;  // null-free content; "<missing>" for no file
  int result;
  std::map<int, std::pair<int, int>> pairs = {};  // position -> {id, support}; others 0
  std::map<int, std::string> sensors = {};         // slot -> name; others empty
  std::vector<Key> keys = {};
  std::vector<std::string> log = {};  // substrings the log must hold
  std::vector<std::string> no_log = {};
};

// Ids count up from 0, so each id equals its line's position and Pairs(count) is the matching
// expectation.
std::string CaseLines(int count) {
  std::string text;
  for (int id = 0; id < count; id++) text += std::to_string(id) + "\t1\t\n";
  return text;
}

// Every key has the same name; the codes 100, 101, 102 and so on tell the entries apart and show
// that file order is kept.
std::string KeyLines(int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += "key\tPower\t" + std::to_string(100 + i) + "\n";
  return text;
}

std::map<int, std::pair<int, int>> Pairs(int count) {
  std::map<int, std::pair<int, int>> pairs;
  for (int id = 0; id < count; id++) pairs[id] = {id, 1};
  return pairs;
}

// What KeyLines leaves for the same count. For 40 lines the test expects PowerKeys(32), the first
// 32 with codes 100 to 131.
std::vector<Key> PowerKeys(int count) {
  std::vector<Key> keys;
  for (int i = 0; i < count; i++) keys.push_back({100 + i, "Power", "Power Key"});
  return keys;
}

// Seventy bytes exceed both SENSOR_NAME_SIZE and KEY_TEXT_SIZE, which hold 63 characters and a
// terminator.
const std::string kLongName(70, 'n');

// Rows with result -1 still list what was stored before the bad line, because the reader keeps it.
// Rows about ignored lines add a good line after the bad one where they need to show that reading
// went on.
std::vector<ConfigCase> Cases() {
  return {
      {"support values in file order", "0\t1\t\n1\t0\t\n2\t2\tcomment\n3\t255\t\t\n", 0,
       {{0, {0, 1}}, {1, {1, 0}}, {2, {2, 2}}, {3, {3, 255}}}, {}, {},
       {"D FACTORY: parse_config: 4 case lines"}},
      {"the fifteenth case line makes pair 14", CaseLines(14) + "14\t1\t\n", 0, Pairs(15)},
      {"ids out of order land at their line's position", "5\t1\t\n0\t2\t\n", 0,
       {{0, {5, 1}}, {1, {0, 2}}}},
      {"support without its tab stops the reading", "0\t1\t\n1\t1\n2\t1\t\n", -1,
       {{0, {0, 1}}}, {}, {},
       {"parse_config: mmitest parse /vendor/etc/PCBA.conf,buffer=1\t1\n return -1.  reload"}},
      {"id without a tab stops the reading", "7\n", -1, {}, {}, {}, {"reload"}},
      {"an id field over ten digits stops the reading", "0\t1\t\n12345678901\t1\t\n", -1,
       {{0, {0, 1}}}, {}, {}, {"reload"}},
      {"comment and empty lines are skipped", "# board\n\n0\t1\t\n", 0, {{0, {0, 1}}}, {}, {},
       {"D FACTORY: parse_config: can't check line = "}},
      {"an unknown line is skipped", "hello\n0\t1\t\n", 0, {{0, {0, 1}}}, {}, {},
       {"parse_config: can't check line = hello"}},
      {"more than 64 case lines: the extras are ignored", CaseLines(70), 0, Pairs(64), {}, {},
       {"more than 64 case lines, line ignored = 64\t1\t"},
       {"case lines, the other cases"}},
      {"sensor lines by kind", "sensor\tAcc\tbma2x2\nsensor\t\tLux\t\tltr 558\n"
                               "sensor\tHdk\theadset-keyboard\nsensor\tTemperature\tt1\n",
       0, {}, {{1, "bma2x2"}, {3, "ltr 558"}, {5, "headset-keyboard"}, {10, "t1"}}, {},
       {"parse_sensor_entries: sensor type = Acc; sensor name = bma2x2",
        "parse_sensor_entries: type:1, :bma2x2", "parse_sensor_entries: type:10, :t1"}},
      {"a sensor line of an unknown kind is ignored", "sensor\tacc\tx\nsensor\tRadar\ty\n", 0,
       {}, {}, {}, {"sensor type = Radar; sensor name = y"}, {"type:"}},
      {"a later sensor line of a kind replaces the name", "sensor\tPxy\tfirst\nsensor\tPxy\ts\n",
       0, {}, {{2, "s"}}},
      {"a sensor line without its name stops the reading", "sensor\tAcc\n0\t1\t\n", -1, {}, {},
       {}, {"buffer=sensor\tAcc\n return -1.  reload"}},
      {"an over-long sensor name is ignored", "sensor\tAcc\t" + kLongName + "\nsensor\tLux\tl\n",
       0, {}, {{3, "l"}}, {}, {"sensor field too long, line ignored"}},
      {"key lines with labels", "key\tMenu\t139\nkey\tVolumeDown\t114\nkey\tHome\t102\n", 0, {},
       {}, {{139, "Menu", "Menu Key"}, {114, "VolumeDown", "Volumedown Key"},
            {102, "Home", "Homepage Key"}},
       {"parse_key_entries: key_info[0].key:Menu,key_info[0].key:139",
        "parse_key_entries: key_info[2].key:Home,key_info[2].key:102"}},
      {"an unknown key name is kept without label", "key\tJoystick\t200\n", 0, {}, {},
       {{200, "Joystick", ""}}, {"parse_key_entries: invalid key"}},
      {"a key line without its code stops the reading", "key\tMenu\n", -1, {}, {}, {},
       {"reload"}},
      {"an over-long key name is ignored", "key\t" + kLongName + "\t1\nkey\tBack\t158\n", 0, {},
       {}, {{158, "Back", "Back Key"}}, {"key name too long, line ignored"}},
      {"the key table holds 32 keys", KeyLines(40), 0, {}, {}, PowerKeys(32),
       {"key table full, key Power ignored"}},
      {"a last line without newline", "sensor\tGyroscope\tgyro\nkey\tCamera\t212", 0, {},
       {{6, "gyro"}}, {{212, "Camera", "Camera Key"}}},
      {"a line over 255 bytes is read in pieces", "#" + std::string(299, 'x') + "\n0\t1\t\n",
       0, {{0, {0, 1}}}, {}, {}, {"can't check line = " + std::string(45, 'x')}},
      {"no file", "<missing>", -1, {}, {}, {},
       {"E FACTORY: parse_config: mmitest open /vendor/etc/PCBA.conf failed! 200 "
        "IN[2][No such file or directory][200]"}},
  };
}

class ParseConfigTest : public LayerTest {
 protected:
  // Must run before every parse_config call: keys are appended at key_count, and pairs or names
  // from the round before would otherwise show up as wrong entries.
  static void ResetTables() {
    memset(case_support, 0, sizeof(case_support));
    memset(sensor_names, 0, sizeof(sensor_names));
    memset(key_info, 0, sizeof(key_info));
    key_count = 0;
  }
};

TEST_F(ParseConfigTest, FilesGiveTheirTables) {
  for (const ConfigCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    harness::PhoneDescription phone;
    // Leaving the path out of the description makes fopen fail with errno 2, which the last row
    // expects in the log.
    if (c.file != "<missing>") phone.files[PCBA_CONF_PATH] = c.file;
    UseRoot(phone);
    ResetTables();

    EXPECT_EQ(parse_config(), c.result);

    // Walks the whole table rather than the expected pairs, so a pair stored at a wrong position
    // fails too.
    for (int n = 0; n < CASE_SUPPORT_SIZE; n++) {
      auto it = c.pairs.find(n);
      std::pair<int, int> want = it == c.pairs.end() ? std::make_pair(0, 0) : it->second;
      EXPECT_EQ(case_support[n].id, want.first) << "pair " << n;
      EXPECT_EQ(case_support[n].support, want.second) << "pair " << n;
    }
    for (int slot = 0; slot < SENSOR_KINDS; slot++) {
      auto it = c.sensors.find(slot);
      EXPECT_EQ(sensor_names[slot], it == c.sensors.end() ? "" : it->second) << "slot " << slot;
    }
    // An assertion and not an expectation, because the loop below indexes c.keys up to key_count.
    ASSERT_EQ(key_count, static_cast<int>(c.keys.size()));
    for (int i = 0; i < key_count; i++) {
      EXPECT_EQ(key_info[i].key_code, c.keys[i].code) << "key " << i;
      EXPECT_EQ(key_info[i].key_done, 0);
      EXPECT_EQ(key_info[i].key_name, c.keys[i].name) << "key " << i;
      EXPECT_EQ(key_info[i].key_label, c.keys[i].label) << "key " << i;
    }
    std::string log = root().LogText();
    // Matches substrings, so rows can leave out the tag or the function name. A no_log text must
    // be absent from the whole log: with 70 case lines all 64 pairs are filled, so the note about
    // unsupported cases must not appear.
    for (const std::string& line : c.log) EXPECT_NE(log.find(line), std::string::npos) << line;
    for (const std::string& line : c.no_log) EXPECT_EQ(log.find(line), std::string::npos) << line;
  }
}

// Name matching is exact: "menu" in lower case is stored as a key without a label and does not
// count. An empty file parses with 0 and leaves no keys to search.
TEST_F(ParseConfigTest, MenuKeyTurnsOnBoardVirtualKeys) {
  struct {
    const char* file;
    bool menu;
  } cases[] = {
      {"key\tMenu\t139\n", true},
      {"key\tPower\t116\nkey\tMenu\t139\n", true},
      {"key\tPower\t116\nkey\tBack\t158\n", false},
      {"key\tmenu\t139\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    harness::PhoneDescription phone;
    phone.files[PCBA_CONF_PATH] = c.file;
    UseRoot(phone);
    ResetTables();
    EXPECT_EQ(parse_config(), 0);
    EXPECT_EQ(config_has_menu_key(), c.menu);
  }
}

TEST(ConfigFieldsTest, FieldHelpers) {
  char text[] = "ab\t\t\tcd\n";
  // The tabs stand at 2, 3 and 4; the whole run is skipped, so the next field begins at 5.
  EXPECT_EQ(parse_string_ptr(text, '\t'), text + 5);
  EXPECT_EQ(parse_string_ptr(text, ':'), nullptr);

  char out[4] = "xyz";
  EXPECT_EQ(parse_string_get(text, '\t', out, sizeof(out)), 2);
  EXPECT_STREQ(out, "ab");
  char small[2] = "q";
  // Two characters need three bytes with the terminator, so the length is reported and nothing is
  // written.
  EXPECT_EQ(parse_string_get(text, '\t', small, sizeof(small)), 2);
  EXPECT_STREQ(small, "q");  // did not fit: left alone
  EXPECT_EQ(parse_string_get(text, ':', out, sizeof(out)), 0);

  char numbers[] = "42\t1234567890\t12345678901\t";
  int value = -1;
  EXPECT_EQ(parse_string(numbers, '\t', &value), 2);
  EXPECT_EQ(value, 42);
  // Offset 3 is just behind "42" and its tab; ten digits are the longest number accepted.
  EXPECT_EQ(parse_string(numbers + 3, '\t', &value), 10);
  EXPECT_EQ(value, 1234567890);
  // Reset so that the check below can tell an untouched value from a converted one.
  value = -1;
  // Offset 14 skips 3 bytes for the first field and 11 for the second, and reaches the
  // eleven-digit text.
  EXPECT_EQ(parse_string(numbers + 14, '\t', &value), 11);
  EXPECT_EQ(value, -1);
  // No newline at all: the field ends at the terminator, as on the last line of a file without
  // one.
  char last[] = "139";
  EXPECT_EQ(parse_string(last, '\n', &value), 3);
  EXPECT_EQ(value, 139);
}

TEST(ConfigNamesTest, KindsAndKeyNames) {
  const char* kinds[] = {"Ts",       "Acc",         "Pxy",      "Lux",
                         "Hde",      "Hdk",         "Gyroscope", "Magnetic",
                         "Orientation", "Pressure", "Temperature"};
  // The position in the list is the expected number, which pins the reader's table to the order of
  // the SENSOR_* slots.
  for (int kind = 0; kind < SENSOR_KINDS; kind++) EXPECT_EQ(get_sensor_Num(kinds[kind]), kind);
  // Case must match, and a text that merely starts with a known kind, such as "Accel", is no
  // match.
  EXPECT_EQ(get_sensor_Num("ts"), -1);
  EXPECT_EQ(get_sensor_Num("Accel"), -1);
  const char* keys[] = {"Power", "VolumeDown", "VolumeUp", "Camera", "Home", "Menu", "Back"};
  for (int num = 0; num < 7; num++) EXPECT_EQ(get_key_Num(keys[num]), num);
  EXPECT_EQ(get_key_Num("Volumeup"), -1);
}

}  // namespace
