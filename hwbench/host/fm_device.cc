/*
 * Answers the ioctls of an FM radio from config values and logs each recognised request. The node
 * keeps no tuner state: a tune is not remembered, and seek and signal strength results come from
 * the config. Requests are logged before their failure knob is checked, so failed ones appear in
 * the log too.
 */
#include "fm_device.h"

#include <fcntl.h>
#include <linux/ioctl.h>
#include <stdint.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "node_table.h"
#include "open_node.h"
#include "phone_config.h"
#include "real_libc.h"
#include "root_path.h"
#include "sim_files.h"

namespace host {
namespace {

// The driver's records, as its callers pass them.
struct FmTuneRecord {
  uint8_t err;
  uint8_t band;
  uint8_t space;
  uint8_t hilo;
  uint16_t freq;
};

// The field order is the layout shared with callers: `freq` sits at offset 6 here but at offset 4
// in FmTuneRecord, so the two records cannot stand in for each other.
struct FmSeekRecord {
  uint8_t err;
  uint8_t band;
  uint8_t space;
  uint8_t hilo;
  uint8_t seekdir;
  uint8_t seekth;
  uint16_t freq;
};

constexpr unsigned kFmRequestType = 0xF5;
// The values are the number part of the ioctl code, as _IOC_NR extracts it.
enum FmRequest { kPowerUp = 0, kPowerDown = 1, kTune = 2, kSeek = 3, kGetRssi = 7 };
constexpr long kDefaultStation = 1017;  // 101.7 MHz
constexpr long kDefaultRssi = 60;       // -60 dBm

void Log(const std::string& line) { AppendHostFile(SimPath("fm.log"), line + "\n"); }

std::string TuneText(const FmTuneRecord& r) {
  char text[96];
  std::snprintf(text, sizeof text, "err=%d band=%d space=%d hilo=%d freq=%d", r.err, r.band,
                r.space, r.hilo, r.freq);
  return text;
}

class FmNode : public OpenNode {
 public:
  int Ioctl(int /*fd*/, unsigned long request, void* arg) override {
    // Just the type and number parts of the code select a request; its size and direction bits are
    // not compared. A null argument is refused here because most cases below read or write through
    // it.
    if (_IOC_TYPE(request) != kFmRequestType || arg == nullptr) {
      errno = ENOTTY;
      return -1;
    }
    PhoneConfig config = PhoneConfig::Load();
    switch (_IOC_NR(request)) {
      case kPowerUp: {
        Log("powerup " + TuneText(*static_cast<FmTuneRecord*>(arg)));
        return Answer(config, "fm.powerup_fails");
      }
      case kPowerDown:
        Log("powerdown type=" + std::to_string(*static_cast<int32_t*>(arg)));
        return Answer(config, "fm.powerdown_fails");
      case kTune:
        Log("tune " + TuneText(*static_cast<FmTuneRecord*>(arg)));
        return Answer(config, "fm.tune_fails");
      case kSeek: {
        auto* seek = static_cast<FmSeekRecord*>(arg);
        char text[128];
        std::snprintf(text, sizeof text,
                      "seek err=%d band=%d space=%d hilo=%d dir=%d th=%d freq=%d", seek->err,
                      seek->band, seek->space, seek->hilo, seek->seekdir, seek->seekth,
                      seek->freq);
        Log(text);
        // On failure the record keeps the caller's frequency; on success it is overwritten with
        // the configured station, whatever the direction or threshold.
        if (Answer(config, "fm.seek_fails") != 0) return -1;
        seek->freq = static_cast<uint16_t>(config.GetInt("fm.station", kDefaultStation));
        return 0;
      }
      case kGetRssi:
        Log("getrssi");
        if (Answer(config, "fm.rssi_fails") != 0) return -1;
        *static_cast<int32_t*>(arg) = static_cast<int32_t>(config.GetInt("fm.rssi", kDefaultRssi));
        return 0;
      default:
        errno = ENOTTY;
        return -1;
    }
  }

 private:
  // Any non-zero knob makes the request fail with EIO; an absent one counts as 0 and lets it
  // succeed.
  static int Answer(const PhoneConfig& config, const char* knob) {
    if (config.GetInt(knob, 0) == 0) return 0;
    errno = EIO;
    return -1;
  }
};

}  // namespace

// Opens the node's file in the root for a real descriptor number, which the table then ties to a
// new FmNode.
int OpenFmDevice(std::string_view, const std::string& host_path, int flags, mode_t mode) {
  int fd = __real_open(host_path.c_str(), flags, mode);
  if (fd < 0) return -1;
  RegisterNode(fd, std::make_shared<FmNode>());
  return fd;
}

}  // namespace host
