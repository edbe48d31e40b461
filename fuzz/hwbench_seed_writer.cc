// Writes the seed corpora of the hwbench fuzzers from the tests' fixtures:
// configuration files (the end-to-end tests' PcbaConf and the reader's test
// files), modem replies as the simulated modem frames them (its default script
// and the exchange tests' replies) and result files (the tests' images). Run
// once by hand when the fixtures change:
//   hwbench_fuzz_seed_writer <repo>/fuzz/corpus
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "modem_sim.h"
#include "testing/bench_phone.h"

namespace vantra::fuzz {
namespace {

struct Seed {
  std::string name;
  std::string bytes;
};

// --- Configuration files ---

std::vector<Seed> ConfigSeeds() {
  bench::Support all;
  bench::Support mixed;
  for (int id = 0; id < 64; ++id) {
    all[id] = 1;
    mixed[id] = id % 3;
  }
  const std::string long_name(70, 'n');
  return {
      {"bench-all", bench::PcbaConf(all)},
      {"bench-mixed", bench::PcbaConf(mixed)},
      {"bench-none", bench::PcbaConf({})},
      {"bench-keys-sensors",
       bench::PcbaConf({{3, 1}, {31, 1}, {35, 2}}) +
           "sensor\tAcc\tbma2x2\nsensor\t\tLux\t\tltr 558\n"
           "sensor\tHde\theadset-detect\nsensor\tHdk\theadset-keyboard\n"
           "key\tPower\t116\nkey\tVolumeDown\t114\nkey\tVolumeUp\t115\n"
           "key\tCamera\t212\nkey\tHome\t102\nkey\tMenu\t139\nkey\tBack\t158\n"},
      {"support-values", "0\t1\t\n1\t0\t\n2\t2\tcomment\n3\t255\t\t\n"},
      {"out-of-order", "5\t1\t\n0\t2\t\n"},
      {"support-without-tab", "0\t1\t\n1\t1\n2\t1\t\n"},
      {"id-without-tab", "7\n"},
      {"id-too-long", "0\t1\t\n12345678901\t1\t\n"},
      {"comment-empty", "# board\n\n0\t1\t\n"},
      {"unknown-line", "hello\n0\t1\t\n"},
      {"unknown-sensor", "sensor\tacc\tx\nsensor\tRadar\ty\n"},
      {"sensor-without-name", "sensor\tAcc\n0\t1\t\n"},
      {"sensor-name-too-long", "sensor\tAcc\t" + long_name + "\nsensor\tLux\tl\n"},
      {"unknown-key", "key\tJoystick\t200\n"},
      {"key-without-code", "key\tMenu\n"},
      {"key-name-too-long", "key\t" + long_name + "\t1\nkey\tBack\t158\n"},
      {"no-last-newline", "sensor\tGyroscope\tgyro\nkey\tCamera\t212"},
      {"long-line", "#" + std::string(299, 'x') + "\n0\t1\t\n"},
  };
}

// --- Modem replies ---

// Control bytes: the reply buffer (index into the fuzzer's size table) and a
// tokenizer walk: start, three integers, a hexadecimal unsigned one, next line.
constexpr char kBuffer16 = 3;
constexpr char kBuffer512 = 6;
constexpr char kTelBuffer1024 = static_cast<char>(0x80 | 7);
const std::string kWalk = {0, 1, 1, 1, static_cast<char>(0x80 | (1 << 2) | 2), 3, 0, 1};

// The bytes the simulated modem sends for the actions of one script rule:
// quoted texts and OK / ERROR as "\r\n<line>\r\n", raw texts as they are;
// delays and silence send nothing.
std::string FramedReply(const std::string& actions) {
  std::string out;
  size_t at = 0;
  bool raw = false;
  while (at < actions.size()) {
    if (actions[at] == ' ') {
      ++at;
    } else if (actions[at] == '"') {
      std::string text;
      for (++at; at < actions.size() && actions[at] != '"'; ++at) {
        if (actions[at] == '\\' && at + 1 < actions.size()) {
          char c = actions[++at];
          text += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
          text += actions[at];
        }
      }
      ++at;
      out += raw ? text : "\r\n" + text + "\r\n";
      raw = false;
    } else {
      size_t end = actions.find(' ', at);
      if (end == std::string::npos) end = actions.size();
      std::string word = actions.substr(at, end - at);
      if (word == "OK" || word == "ERROR") out += "\r\n" + word + "\r\n";
      raw = word == "raw";
      at = end;
    }
  }
  return out;
}

// One seed per rule of a script ("<command> -> <actions>" lines).
void AddScriptSeeds(const std::string& prefix, const std::string& script, char buffer,
                    std::vector<Seed>* seeds) {
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(start, end - start);
    start = end + 1;
    size_t arrow = line.find(" -> ");
    if (line.empty() || line[0] == '#' || arrow == std::string::npos) continue;
    const std::string reply = FramedReply(line.substr(arrow + 4));
    // Named after the command, in letters, digits and underscores.
    std::string name = prefix + "-" + line.substr(0, arrow);
    for (char& c : name) {
      if (!isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    }
    seeds->push_back({name, JoinFuzzInput({std::string(1, buffer) + kWalk, reply})});
  }
}

// The replies of the exchange tests.
constexpr const char kExchangeScript[] =
    "AT+PLAIN -> \"0123456789\" OK\n"
    "AT+MULTI -> \"+L1: a\" \"+L2: b\" OK\n"
    "AT+BARE -> OK\n"
    "AT+FAIL -> ERROR\n"
    "AT+CME -> \"+X: 1\" \"+CME ERROR: 10\"\n"
    "AT+PROMPT -> raw \"> \" delay 20 OK\n"
    "AT+FITS -> \"012345678901234\" OK\n"
    "AT+LONG -> raw \"\\r\\n0123456789012345\\r\\n\\r\\nOK\\r\\n\"\n"
    "AT+LONG2 -> raw \"\\r\\n01234567\\r\\n\\r\\n89abcdef\\r\\n\\r\\nOK\\r\\n\"\n"
    "AT+CUT -> \"+PART: 1\" silence\n"
    "AT+CUTLINE -> raw \"\\r\\n+PART\" silence\n"
    "AT+COPS -> \"+COPS: \\\"a,b\\\",7\" OK\n"
    "AT+BASES -> \": ff,FFFFFFFF,-3\" OK\n";

std::vector<Seed> ModemReplySeeds() {
  std::vector<Seed> seeds;
  AddScriptSeeds("default", modem_sim_default_script(), kBuffer512, &seeds);
  AddScriptSeeds("exchange", kExchangeScript, kBuffer16, &seeds);
  // A version text on the call channel, and a line longer than the reader's buffer.
  seeds.push_back({"tel-version", JoinFuzzInput({std::string(1, kTelBuffer1024),
                                                 "\r\nHWSIM_MODEM_W23.10.2_P1\r\n\r\nOK\r\n"})});
  seeds.push_back({"over-long-line",
                   JoinFuzzInput({std::string(1, kBuffer512),
                                  "\r\n" + std::string(2100, 'x') + "\r\n+CREG: 2,1\r\nOK\r\n"})});
  return seeds;
}

// --- Result files ---

// Control byte 0 of the read_bin fuzzer, then {case id, result} pairs.
constexpr char kNoPhoneFile = 0x01;
constexpr char kNoBoardFile = 0x02;
constexpr char kBoardMode = 0x04;
constexpr char kLoadedBefore = 0x08;
constexpr size_t kImageSize = 256;

std::vector<Seed> ReadBinSeeds() {
  bench::Support support;
  bench::Results passed;
  for (int id = 0; id < 64; ++id) {
    support[id] = id % 5 == 0 ? 2 : 1;
    passed[id] = 1;
  }
  bench::Results one_failed = passed;
  one_failed[7] = 2;
  const std::string phone = bench::FreshImage(bench::kPhoneKind, support);
  const std::string board = bench::FreshImage(bench::kBoardKind, support);
  const std::string phone_passed = bench::ResultImage(bench::kPhoneKind, support, passed, 1);
  const std::string board_failed = bench::ResultImage(bench::kBoardKind, support, one_failed, 2);
  const std::string saves = {1, 1, 7, 2, 26, 1, 63, 1, 64, 2, 5, 3};
  std::string last_id_off = board_failed;
  last_id_off[kImageSize - 3] = 64;  // record 63's case id
  return {
      {"fresh", JoinFuzzInput({std::string(1, 0), phone, board})},
      {"fresh-board-saves", JoinFuzzInput({std::string(1, kBoardMode) + saves, phone, board})},
      {"passed-failed", JoinFuzzInput({std::string(1, 0) + saves, phone_passed, board_failed})},
      {"failed-board", JoinFuzzInput({std::string(1, kBoardMode), phone_passed, board_failed})},
      {"short-board", JoinFuzzInput({std::string(1, kBoardMode), phone, board.substr(0, 200)})},
      {"short-board-loaded",
       JoinFuzzInput({std::string(1, kBoardMode | kLoadedBefore), phone, board.substr(0, 200)})},
      {"no-phone-loaded",
       JoinFuzzInput({std::string(1, kNoPhoneFile | kLoadedBefore) + saves, "", board})},
      {"long-phone", JoinFuzzInput({std::string(1, 0), phone_passed + "tail", board})},
      {"no-board", JoinFuzzInput({std::string(1, kNoBoardFile | kBoardMode), phone, ""})},
      // Whole files that hold no result records of their kind.
      {"erased-phone",
       JoinFuzzInput({std::string(1, 0) + saves, std::string(kImageSize, '\xFF'), board})},
      {"swapped-loaded", JoinFuzzInput({std::string(1, kBoardMode | kLoadedBefore) + saves,
                                        board_failed, phone_passed})},
      {"last-id-off", JoinFuzzInput({std::string(1, kBoardMode), phone, last_id_off})},
  };
}

bool WriteSeeds(const std::filesystem::path& dir, const std::vector<Seed>& seeds) {
  std::filesystem::create_directories(dir);
  for (const Seed& seed : seeds) {
    std::ofstream out(dir / ("seed-" + seed.name), std::ios::binary);
    out << seed.bytes;
    if (!out) {
      std::cerr << "cannot write " << (dir / seed.name) << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace vantra::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <corpus dir>\n";
    return 2;
  }
  namespace f = vantra::fuzz;
  const std::filesystem::path root = argv[1];
  bool ok = f::WriteSeeds(root / "hwbench_config", f::ConfigSeeds()) &&
            f::WriteSeeds(root / "hwbench_modem_reply", f::ModemReplySeeds()) &&
            f::WriteSeeds(root / "hwbench_read_bin", f::ReadBinSeeds());
  return ok ? 0 : 1;
}
