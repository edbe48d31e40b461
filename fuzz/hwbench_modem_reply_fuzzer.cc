// Fuzzes what hwbench makes of the modem's replies: the bytes a modem port
// sends back are served on a socket that then ends, and go through
//  - an exchange (modem_send_at or tel_send_at) into a reply buffer of a chosen
//    size, which must return -1 or the length of the terminated text it left
//    inside that buffer;
//  - the reply tokenizer, walked over that text by a chosen sequence of calls,
//    whose cursor must stay inside the text and whose failed conversions must
//    leave their value untouched;
//  - the line reader on its own, each line of which must lie inside its buffer,
//    read as the start-up sequence reads the capability reply.
// Input: SplitFuzzInput parts {controls, reply bytes}. Control byte 0 picks the
// reply buffer (size table, 0 = none) and, with its top bit, the call channel's
// exchange; the following bytes are tokenizer calls.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/hwbench_fuzz_root.h"
#include "modem/chnl_modem.h"
#include "modem/chnl_tok.h"

namespace {

// Replies larger than this would not fit the socket's buffer in one go.
constexpr size_t kMaxReply = 32 * 1024;
constexpr const char kCommand[] = "AT+FUZZ";
// Seconds; the served reply is complete and ended, so no wait lasts.
constexpr int kTimeout = 1;
// Reply buffer sizes, by control byte 0 (index 0: no buffer). They include
// the sizes the modem items pass (16, 128 for the IMEI, 512 for the capability
// reply, 1024 for the version texts).
constexpr unsigned kReplySizes[] = {0, 1, 2, 16, 64, 128, 512, 1024, 4096};
constexpr uint8_t kTelBit = 0x80;
// Bases a tokenizer call may pick (0: strtol's own choice by prefix).
constexpr int kBases[] = {10, 16, 0, 8, 36, 2};
// The start-up sequence's capability reply text.
constexpr const char kCapability[] = "KQCAPABILITY";
// Integers read from one line at most; a line has fewer tokens than bytes anyway.
constexpr int kMaxIntsPerLine = 64;

// A socket whose peer has sent `reply` and then ended; the peer stays readable
// so that the command written by an exchange has somewhere to go.
struct ServedReply {
  int fds[2] = {-1, -1};
  explicit ServedReply(const std::string& reply) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
    size_t done = 0;
    while (done < reply.size()) {
      ssize_t n = ::send(fds[1], reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
      if (n <= 0) abort();
      done += static_cast<size_t>(n);
    }
    if (shutdown(fds[1], SHUT_WR) != 0) abort();
  }
  ~ServedReply() {
    close(fds[0]);
    close(fds[1]);
  }
  int port() const { return fds[0]; }
};

void CheckCursor(const char* cur, const std::vector<char>& text) {
  if (cur == nullptr) return;
  if (cur < text.data() || cur > text.data() + text.size() - 1) abort();
}

// Walks the tokenizer over a copy of `text` with one call per control byte.
void WalkTokens(const char* text, const std::string& calls) {
  std::vector<char> copy(text, text + strlen(text) + 1);
  char* cur = copy.data();
  // What a call that fails must leave in its value.
  constexpr int kUntouched = 0x5A5A5A5A;
  for (unsigned char call : calls) {
    int value = kUntouched;
    int ret = 0;
    switch (call % 4) {
      case 0:
        ret = eng_tok_start(&cur);
        break;
      case 1:
        ret = eng_tok_nextint(&cur, &value);
        break;
      case 2:
        ret = eng_tok_nextint_base(&cur, &value, kBases[(call / 4) % std::size(kBases)],
                                   (call & kTelBit) != 0);
        break;
      default:
        ret = eng_tok_nextline(&cur);
        break;
    }
    if (ret != 0 && ret != -1) abort();
    if (ret == -1 && value != kUntouched) abort();
    CheckCursor(cur, copy);
  }
}

// The capability reply's reading, and a read of every integer after the colon.
void ReadLineAsReply(const char* line) {
  std::vector<char> copy(line, line + strlen(line) + 1);
  char* cur = strstr(copy.data(), kCapability);
  int kind = -1, sub = -1, conf = -1;
  if (cur != nullptr && eng_tok_start(&cur) == 0 && eng_tok_nextint(&cur, &kind) == 0 &&
      eng_tok_nextint(&cur, &sub) == 0) {
    (void)eng_tok_nextint(&cur, &conf);
  }
  CheckCursor(cur, copy);
  cur = copy.data();
  if (eng_tok_start(&cur) != 0) return;
  int value = 0;
  for (int i = 0; i < kMaxIntsPerLine && eng_tok_nextint(&cur, &value) == 0; i++) {
    CheckCursor(cur, copy);
  }
}

void Exchange(const std::string& controls, const std::string& reply) {
  uint8_t pick = controls.empty() ? 0 : static_cast<uint8_t>(controls[0]);
  unsigned size = kReplySizes[(pick & ~kTelBit) % std::size(kReplySizes)];
  // Exactly `size` bytes on the heap, so that a write past them is caught.
  std::unique_ptr<char[]> resp(size > 0 ? new char[size] : nullptr);
  if (size > 0) memset(resp.get(), 'Z', size);
  ServedReply served(reply);
  int ret = (pick & kTelBit) ? tel_send_at(served.port(), kCommand, resp.get(), size, kTimeout)
                             : modem_send_at(served.port(), kCommand, resp.get(), size, kTimeout);
  if (ret < -1) abort();
  if (ret >= 0) {
    if (size == 0 && ret != 0) abort();
    if (size > 0 &&
        (static_cast<unsigned>(ret) >= size || strlen(resp.get()) != static_cast<size_t>(ret)))
      abort();
  }
  // The command went out with its carriage return.
  char sent[sizeof(kCommand) + 1] = {};
  if (read(served.fds[1], sent, sizeof(sent)) != static_cast<ssize_t>(sizeof(kCommand)) ||
      memcmp(sent, kCommand, sizeof(kCommand) - 1) != 0 || sent[sizeof(kCommand) - 1] != '\r') {
    abort();
  }
  if (ret >= 0 && size > 0) WalkTokens(resp.get(), controls.substr(1));
}

void ReadLines(const std::string& reply) {
  ServedReply served(reply);
  eng_line_reader reader;
  eng_line_reader_init(&reader, served.port(), kTimeout);
  // Every line takes at least one byte of the reply.
  for (size_t lines = 0; lines <= reply.size(); lines++) {
    char* line = eng_readline(&reader);
    if (line == nullptr) return;
    if (line < reader.buf || line >= reader.buf + sizeof(reader.buf) ||
        memchr(line, '\0', reader.buf + sizeof(reader.buf) - line) == nullptr) {
      abort();
    }
    ReadLineAsReply(line);
  }
  abort();  // more lines than bytes
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  vantra::fuzz::KeepArtifactPathsOffRoot(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = vantra::fuzz::SplitFuzzInput(data, size, 2);
  if (parts[1].size() > kMaxReply) return 0;
  // The exchanges log into the scratch root's discarded log.
  vantra::fuzz::RootedRun rooted;
  Exchange(parts[0], parts[1]);
  ReadLines(parts[1]);
  return 0;
}
