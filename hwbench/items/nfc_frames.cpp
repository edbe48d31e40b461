/*
 * Constant tables drive this code: the command frames are fixed byte arrays, nfc_check_reply
 * compares a reply with the kReplies row of its kind, and nfc_classify_tag looks an activation up
 * in kTagKinds. An initialise reply has to pass nfc_check_reply before it goes to
 * nfc_firmware_version, which checks no length itself. No state is kept between calls; results go
 * to the return value or the caller's buffer.
 */
#include "items/nfc_frames.h"

#include <stdio.h>
#include <string.h>

const uint8_t nfc_cmd_get_bootloader_info[4] = {0x00, 0x01, 0x00, 0x00};
// Reset type 1: the controller keeps its configuration.
const uint8_t nfc_cmd_core_reset[4] = {0x20, 0x00, 0x01, 0x01};
// The third byte of an NCI control frame counts the bytes after it: 0 here, 7 in the 10-byte map
// command, 0x1B = 27 in the 30-byte discover command. A changed payload needs a changed count.
const uint8_t nfc_cmd_core_init[3] = {0x20, 0x01, 0x00};
// ISO-DEP and NFC-DEP, each to its own interface, in poll and listen mode.
const uint8_t nfc_cmd_discover_map[10] = {0x21, 0x00, 0x07, 0x02, 0x04,
                                          0x03, 0x02, 0x05, 0x03, 0x03};
// Thirteen technologies and modes, each polled at every discovery period.
const uint8_t nfc_cmd_discover[30] = {0x21, 0x03, 0x1B, 0x0D, 0x00, 0x01, 0x01, 0x01,
                                      0x02, 0x01, 0x03, 0x01, 0x05, 0x01, 0x80, 0x01,
                                      0x81, 0x01, 0x82, 0x01, 0x83, 0x01, 0x85, 0x01,
                                      0x06, 0x01, 0x74, 0x01, 0x70, 0x01};

namespace {

struct reply_shape {
  size_t len;
  const uint8_t* head;  // the bytes a good reply starts with
  size_t head_len;
};

const uint8_t kBootloaderHead[] = {0x81, 0x00, 0x0E, 0x00, 0x81};
const uint8_t kResetHead[] = {0x40, 0x00, 0x03, 0x00};
const uint8_t kInitHead[] = {0x40, 0x01, 0x14, 0x00};
const uint8_t kDiscoverMapRsp[] = {0x41, 0x00, 0x01, 0x00};
const uint8_t kDiscoverRsp[] = {0x41, 0x03, 0x01, 0x00};

// Indexed directly by nfc_reply, so the rows must stay in the order of that enum.
const reply_shape kReplies[] = {
    {NFC_BOOTLOADER_INFO_LEN, kBootloaderHead, sizeof kBootloaderHead},
    {NFC_RESET_RSP_LEN, kResetHead, sizeof kResetHead},
    {NFC_INIT_RSP_LEN, kInitHead, sizeof kInitHead},
    {NFC_DISCOVER_MAP_RSP_LEN, kDiscoverMapRsp, sizeof kDiscoverMapRsp},
    {NFC_DISCOVER_RSP_LEN, kDiscoverRsp, sizeof kDiscoverRsp},
};

// The reset reply's configuration status: the configuration was kept.
constexpr size_t kResetConfigByte = 5;
constexpr uint8_t kResetConfigKept = 0x01;

// Firmware version bytes of the initialise reply.
constexpr size_t kFwVersionByte = 19;
constexpr size_t kFwBuildHigh = 20;
constexpr size_t kFwBuildLow = 21;

// A tag activation notification (RF_INTF_ACTIVATED_NTF): its header, the
// length it must pass, and where it names the interface and protocol.
constexpr uint8_t kActivationHead[] = {0x61, 0x05};
constexpr size_t kActivationMinLen = 10;  // more than 9 bytes
constexpr size_t kRfInterfaceByte = 4;
constexpr size_t kRfProtocolByte = 5;
constexpr uint8_t kIntfFrame = 1;
constexpr uint8_t kIntfIsoDep = 2;
constexpr uint8_t kProtoT1t = 1;
constexpr uint8_t kProtoT2t = 2;
constexpr uint8_t kProtoIsoDep = 4;

struct tag_kind {
  uint8_t interface;
  uint8_t protocol;
  int result;
  const char* text;
};

const tag_kind kTagKinds[] = {
    {kIntfIsoDep, kProtoIsoDep, NFC_TAG_TYPE4, "Type 4 Tag."},
    {kIntfFrame, kProtoT1t, NFC_TAG_TYPE1, "Type 1 Tag."},
    {kIntfFrame, kProtoT2t, NFC_TAG_TYPE2, "Type 2 Tag."},
};
const char kOtherTagText[] = "Unknow tag";

}  // namespace

size_t nfc_reply_len(nfc_reply kind) { return kReplies[kind].len; }

int nfc_check_reply(nfc_reply kind, const uint8_t* data, size_t len) {
  const reply_shape& shape = kReplies[kind];
  // A wrong length is told apart from a wrong byte by its value: for the 6-byte reset reply it
  // gives 7, while differing bytes give 1 to 6.
  if (data == nullptr || len != shape.len) return static_cast<int>(shape.len) + 1;
  for (size_t i = 0; i < shape.head_len; i++) {
    if (data[i] != shape.head[i]) return static_cast<int>(i) + 1;
  }
  if (kind == NFC_REPLY_RESET && data[kResetConfigByte] != kResetConfigKept)
    return static_cast<int>(kResetConfigByte) + 1;
  return 0;
}

nfc_fw_version nfc_firmware_version(const uint8_t* init_rsp) {
  nfc_fw_version v;
  v.major = init_rsp[kFwVersionByte] >> 4;
  v.minor = init_rsp[kFwVersionByte] & 0x0F;
  // The build number is stored high byte first: 0x01, 0x20 gives 1 * 256 + 32 = 288.
  v.build = init_rsp[kFwBuildHigh] * 256 + init_rsp[kFwBuildLow];
  return v;
}

size_t nfc_keep_packet(uint8_t* buf, const uint8_t* data, size_t len) {
  if (data == nullptr) return 0;
  size_t kept = len > NFC_DATA_SIZE ? NFC_DATA_SIZE : len;
  memcpy(buf, data, kept);
  return kept;
}

int nfc_classify_tag(const uint8_t* data, size_t len, char* text) {
  // The length test comes first, so that the header compare and the reads of bytes 4 and 5 stay
  // inside the packet.
  if (data == nullptr || len < kActivationMinLen ||
      memcmp(data, kActivationHead, sizeof kActivationHead) != 0)
    return NFC_TAG_NONE;
  for (const tag_kind& kind : kTagKinds) {
    // Both bytes must match one row: interface 2 with protocol 4 is a Type 4 tag, but interface 1
    // with protocol 4 matches none and ends as NFC_TAG_OTHER.
    if (data[kRfInterfaceByte] == kind.interface && data[kRfProtocolByte] == kind.protocol) {
      snprintf(text, NFC_TAG_TEXT_SIZE, "%s", kind.text);
      return kind.result;
    }
  }
  snprintf(text, NFC_TAG_TEXT_SIZE, "%s", kOtherTagText);
  return NFC_TAG_OTHER;
}
