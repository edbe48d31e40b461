/*
 * Registers an FmNode for the opened descriptor, whose Ioctl logs each known request, consults
 * that request's failure knob and, for seek and signal strength, writes the answer into the
 * caller's record. No tuner state is kept between requests: a seek gives the configured station
 * whatever was tuned before.
 */
#include "fm_device.h"

#include <fcntl.h>
#include <linux/fm.h>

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

constexpr long kDefaultStation = 1017;  // 101.7 MHz
constexpr long kDefaultRssi = 60;       // -60 dBm

void Log(const std::string& line) { AppendHostFile(SimPath("fm.log"), line + "\n"); }

std::string TuneText(const fm_tune_parm& r) {
  char text[96];
  std::snprintf(text, sizeof text, "err=%d band=%d space=%d hilo=%d freq=%d", r.err, r.band,
                r.space, r.hilo, r.freq);
  return text;
}

class FmNode : public OpenNode {
 public:
  int Ioctl(int /*fd*/, unsigned long request, void* arg) override {
    // The magic is checked here because the switch compares request numbers alone, which other
    // drivers use too. A null record is refused before any case reads through it.
    if (_IOC_TYPE(request) != FM_IOC_MAGIC || arg == nullptr) {
      errno = ENOTTY;
      return -1;
    }
    PhoneConfig config = PhoneConfig::Load();
    switch (_IOC_NR(request)) {
      case _IOC_NR(FM_IOCTL_POWERUP): {
        // As in the other cases, the log line comes before the knob is consulted, so a request
        // made to fail is still on record.
        Log("powerup " + TuneText(*static_cast<fm_tune_parm*>(arg)));
        return Answer(config, "fm.powerup_fails");
      }
      case _IOC_NR(FM_IOCTL_POWERDOWN):
        Log("powerdown type=" + std::to_string(*static_cast<__s32*>(arg)));
        return Answer(config, "fm.powerdown_fails");
      case _IOC_NR(FM_IOCTL_TUNE):
        Log("tune " + TuneText(*static_cast<fm_tune_parm*>(arg)));
        return Answer(config, "fm.tune_fails");
      case _IOC_NR(FM_IOCTL_SEEK): {
        auto* seek = static_cast<fm_seek_parm*>(arg);
        char text[128];
        std::snprintf(text, sizeof text,
                      "seek err=%d band=%d space=%d hilo=%d dir=%d th=%d freq=%d", seek->err,
                      seek->band, seek->space, seek->hilo, seek->seekdir, seek->seekth,
                      seek->freq);
        Log(text);
        if (Answer(config, "fm.seek_fails") != 0) return -1;
        // Overwrites the start frequency in the caller's record; a failed seek has returned by now
        // and leaves it as it was.
        seek->freq = static_cast<__u16>(config.GetInt("fm.station", kDefaultStation));
        return 0;
      }
      case _IOC_NR(FM_IOCTL_GETRSSI):
        Log("getrssi");
        if (Answer(config, "fm.rssi_fails") != 0) return -1;
        *static_cast<__s32*>(arg) = static_cast<__s32>(config.GetInt("fm.rssi", kDefaultRssi));
        return 0;
      default:
        errno = ENOTTY;
        return -1;
    }
  }

 private:
  // Gives 0 when the knob is absent or 0; any other value makes the request fail with EIO.
  static int Answer(const PhoneConfig& config, const char* knob) {
    if (config.GetInt(knob, 0) == 0) return 0;
    errno = EIO;
    return -1;
  }
};

}  // namespace

int OpenFmDevice(std::string_view, const std::string& host_path, int flags, mode_t mode) {
  int fd = __real_open(host_path.c_str(), flags, mode);
  if (fd < 0) return -1;
  // The real descriptor of the node file is the key under which later calls find this FmNode.
  RegisterNode(fd, std::make_shared<FmNode>());
  return fd;
}

}  // namespace host
