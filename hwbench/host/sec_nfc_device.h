// The NFC controller's character device /dev/sec-nfc. The program's descriptor is
// one end of a packet socket pair, so each reply is one read and poll works. The
// device answers the requests of <linux/sec_nfc.h> (set mode, sleep, wake up) and
// replies to the frames it knows in the mode they belong to: the bootloader
// get-info in bootloader mode, CORE_RESET and CORE_INIT in NCI mode.
//
// Knobs (phone.conf):
//   sec_nfc.bootloader, sec_nfc.reset, sec_nfc.init = hex bytes of that reply
//       ("81 00 0E ..."), or "silent" for no reply
//   sec_nfc.delay_ms = program milliseconds before each reply (default 0)
//   sec_nfc.ioctl.N = result of request N (default 0; a negative one fails it)
//   sec_nfc.write = result of every write (default: the length written)
// Log: <root>/.sim/sec_nfc.log, one line per call: "ioctl N ARG", "write HEX",
// "read COUNT".
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

int OpenSecNfcDevice(std::string_view program_path, const std::string& host_path, int flags,
                     mode_t mode);

// "20 00 01 01" -> bytes; null when a word is not a hex byte. Shared with the
// NFC hardware module, whose knobs are written the same way.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);
std::string HexBytes(const uint8_t* data, size_t len);

}  // namespace host
