// The fingerprint sensor's factory library of the simulated phone, placed at
// /vendor/lib/libbenchlib.so in a root. Each entry point answers from the
// script ROOT/.sim/benchlib, one line per entry point:
//   finger_detect = 30*-1 0
// answers -1 for the first 30 calls, then 0; the last answer stays. An entry
// point without a line answers 0. Every call is appended to ROOT/.sim/benchlib.log
// as "symbol<TAB>answer". A variant built with BENCHLIB_WITHOUT_<SYMBOL> lacks that
// entry point, as a broken vendor library would.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultAnswer = 0;
constexpr size_t kLineSize = 4096;

std::mutex lock;
// Calls made so far, per entry point.
struct CallCount {
  std::string symbol;
  size_t calls;
};
std::vector<CallCount> counts;

std::string SimPath(const char* name) {
  const char* root = getenv("HWBENCH_ROOT");
  return std::string(root != nullptr ? root : "") + "/.sim/" + name;
}

// The answers of `symbol` in the script, each repeat expanded.
std::vector<int> ScriptedAnswers(const char* symbol) {
  std::vector<int> answers;
  FILE* script = fopen(SimPath("benchlib").c_str(), "r");
  if (script == nullptr) return answers;
  char line[kLineSize];
  size_t name_len = strlen(symbol);
  while (fgets(line, sizeof line, script) != nullptr) {
    const char* at = line + strspn(line, " \t");
    if (strncmp(at, symbol, name_len) != 0) continue;
    at += name_len;
    at += strspn(at, " \t");
    if (*at != '=') continue;
    answers.clear();  // the last line of a symbol wins
    char* cursor = const_cast<char*>(at + 1);
    for (char* word = strtok(cursor, " \t\r\n"); word != nullptr;
         word = strtok(nullptr, " \t\r\n")) {
      long repeat = 1;
      if (const char* star = strchr(word, '*')) {
        repeat = strtol(word, nullptr, 10);
        word = const_cast<char*>(star + 1);
      }
      int value = static_cast<int>(strtol(word, nullptr, 10));
      for (long i = 0; i < repeat; ++i) answers.push_back(value);
    }
  }
  fclose(script);
  return answers;
}

int Answer(const char* symbol) {
  std::lock_guard<std::mutex> hold(lock);
  size_t call = 0;
  bool found = false;
  for (CallCount& count : counts) {
    if (count.symbol == symbol) {
      call = count.calls++;
      found = true;
    }
  }
  if (!found) counts.push_back({symbol, 1});
  std::vector<int> answers = ScriptedAnswers(symbol);
  int answer = answers.empty() ? kDefaultAnswer
                               : answers[call < answers.size() ? call : answers.size() - 1];
  if (FILE* log = fopen(SimPath("benchlib.log").c_str(), "a")) {
    fprintf(log, "%s\t%d\n", symbol, answer);
    fclose(log);
  }
  return answer;
}

}  // namespace

#define BENCHLIB_ENTRY extern "C" __attribute__((visibility("default"))) int

#ifndef BENCHLIB_WITHOUT_FACTORY_INIT
BENCHLIB_ENTRY factory_init() { return Answer("factory_init"); }
#endif
#ifndef BENCHLIB_WITHOUT_SPI_TEST
BENCHLIB_ENTRY spi_test() { return Answer("spi_test"); }
#endif
#ifndef BENCHLIB_WITHOUT_INTERRUPT_TEST
BENCHLIB_ENTRY interrupt_test() { return Answer("interrupt_test"); }
#endif
#ifndef BENCHLIB_WITHOUT_DEADPIXEL_TEST
BENCHLIB_ENTRY deadpixel_test() { return Answer("deadpixel_test"); }
#endif
#ifndef BENCHLIB_WITHOUT_FINGER_DETECT
BENCHLIB_ENTRY finger_detect() { return Answer("finger_detect"); }
#endif
#ifndef BENCHLIB_WITHOUT_FACTORY_EXIT
BENCHLIB_ENTRY factory_exit() { return Answer("factory_exit"); }
#endif
