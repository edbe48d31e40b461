// Fuzzes the NFC test's handling of controller packets: the reply checks of
// every kind, the firmware version of an accepted initialise reply, the copy of
// a packet into the 256-byte buffer, and the tag classification. A packet is
// accepted only with its exact length and header, and classified as a tag only
// when it is an activation notification; nothing reads past the packet.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "items/nfc_frames.h"

namespace {

const nfc_reply kKinds[] = {NFC_REPLY_BOOTLOADER_INFO, NFC_REPLY_RESET, NFC_REPLY_INIT,
                            NFC_REPLY_DISCOVER_MAP, NFC_REPLY_DISCOVER};
constexpr size_t kActivationMinLen = 10;

void CheckReplies(const uint8_t* data, size_t size) {
  for (nfc_reply kind : kKinds) {
    if (nfc_check_reply(kind, data, size) != 0) continue;
    if (size != nfc_reply_len(kind)) abort();
    if (kind == NFC_REPLY_INIT) {
      nfc_fw_version v = nfc_firmware_version(data);
      if (v.major < 0 || v.major > 15 || v.minor < 0 || v.minor > 15 || v.build < 0 ||
          v.build > 0xFFFF)
        abort();
    }
  }
}

void CheckTag(const uint8_t* data, size_t size) {
  uint8_t kept[NFC_DATA_SIZE];
  size_t len = nfc_keep_packet(kept, data, size);
  if (len > NFC_DATA_SIZE || len > size || memcmp(kept, data, len) != 0) abort();

  char text[NFC_TAG_TEXT_SIZE];
  memset(text, 'x', sizeof text);
  // Classify an exactly-sized copy, so that any read past the packet is caught.
  std::vector<uint8_t> packet(kept, kept + len);
  int tag = nfc_classify_tag(packet.data(), packet.size(), text);
  switch (tag) {
    case NFC_TAG_NONE:
      if (len >= kActivationMinLen && packet[0] == 0x61 && packet[1] == 0x05) abort();
      if (text[0] != 'x') abort();  // the text is left alone
      return;
    case NFC_TAG_OTHER:
    case NFC_TAG_TYPE1:
    case NFC_TAG_TYPE2:
    case NFC_TAG_TYPE4:
      if (len < kActivationMinLen || packet[0] != 0x61 || packet[1] != 0x05) abort();
      if (memchr(text, '\0', sizeof text) == nullptr) abort();
      return;
    default:
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckReplies(data, size);
  CheckTag(data, size);
  return 0;
}
