// NCI frames of the NFC test: the fixed commands it sends, the checks of the
// controller's replies, the firmware version of the initialise reply, and the
// classification of a tag activation. Plain functions over byte arrays, with no
// device behind them, so that the fuzzer can run them too.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Room for the last packet the module delivers; longer packets are cut here.
#define NFC_DATA_SIZE 256
#define NFC_TAG_TEXT_SIZE 64

// Commands.
extern const uint8_t nfc_cmd_get_bootloader_info[4];
extern const uint8_t nfc_cmd_core_reset[4];
extern const uint8_t nfc_cmd_core_init[3];
extern const uint8_t nfc_cmd_discover_map[10];
extern const uint8_t nfc_cmd_discover[30];

// Replies, with their exact lengths.
enum nfc_reply {
  NFC_REPLY_BOOTLOADER_INFO,
  NFC_REPLY_RESET,
  NFC_REPLY_INIT,
  NFC_REPLY_DISCOVER_MAP,
  NFC_REPLY_DISCOVER,
};
#define NFC_BOOTLOADER_INFO_LEN 18
#define NFC_RESET_RSP_LEN 6
#define NFC_INIT_RSP_LEN 23
#define NFC_DISCOVER_MAP_RSP_LEN 4
#define NFC_DISCOVER_RSP_LEN 4

// The expected length of a reply.
size_t nfc_reply_len(nfc_reply kind);
// 0 when `data` is a good reply of this kind, else the position + 1 of the first
// byte that differs (or the expected length + 1 when the length is wrong).
int nfc_check_reply(nfc_reply kind, const uint8_t* data, size_t len);

// The firmware version of a checked initialise reply.
struct nfc_fw_version {
  int major;
  int minor;
  int build;
};
nfc_fw_version nfc_firmware_version(const uint8_t* init_rsp);

// Keeps a packet in `buf` (NFC_DATA_SIZE bytes): its first NFC_DATA_SIZE bytes
// when it is longer. The number of bytes kept.
size_t nfc_keep_packet(uint8_t* buf, const uint8_t* data, size_t len);

// Tag results.
#define NFC_TAG_NONE (-1)  // not a tag activation: nothing found
#define NFC_TAG_OTHER 0
#define NFC_TAG_TYPE1 1
#define NFC_TAG_TYPE2 2
#define NFC_TAG_TYPE4 4

// Classifies a packet: the tag type of an activation notification (NFC_TAG_OTHER
// for an activation of another kind) with its text in `text` (NFC_TAG_TEXT_SIZE
// bytes), or NFC_TAG_NONE for any other packet, leaving `text` alone.
int nfc_classify_tag(const uint8_t* data, size_t len, char* text);
