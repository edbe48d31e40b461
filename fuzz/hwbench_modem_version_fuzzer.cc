// Fuzzes the reader of the modem's version reply on the version page: the text
// shown is one line, cut to the buffer it is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "items/phone_info_parse.h"

extern "C" int __android_log_print(int, const char*, const char*, ...) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the buffer, the rest is the reply text.
  size_t room = 1 + data[0] % 80;
  std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  reply = reply.c_str();
  char* text = static_cast<char*>(malloc(room));
  modem_version_text(reply.c_str(), text, room);
  size_t len = strlen(text);
  if (len >= room || strchr(text, '\n') != nullptr || strchr(text, '\r') != nullptr) abort();
  if (reply.find(text) == std::string::npos) abort();
  free(text);
  return 0;
}
