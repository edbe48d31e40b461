// The simulated sound card mixer. Every call is appended to <root>/.sim/mixer.log
// ("open 0", "set micbias2 power 0 1", "close"). Knobs (phone.conf):
//   mixer.missing = 1                  mixer_open finds no mixer
//   mixer.missing_controls = a,b       controls of these names do not exist
#include <tinyalsa/asoundlib.h>

#include <cerrno>
#include <string>
#include <vector>

#include "phone_config.h"
#include "root_path.h"
#include "sim_files.h"

struct mixer_ctl {
  std::string name;
};

struct mixer {
  unsigned card = 0;
  std::vector<mixer_ctl*> controls;  // handed out, freed with the mixer
};

namespace {

void Log(const std::string& line) { host::AppendHostFile(host::SimPath("mixer.log"), line + "\n"); }

bool IsMissing(const std::string& name) {
  std::string list = host::PhoneConfig::Load().Get("mixer.missing_controls");
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (list.substr(start, comma - start) == name) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

extern "C" struct mixer* mixer_open(unsigned int card) {
  Log("open " + std::to_string(card));
  if (host::PhoneConfig::Load().GetInt("mixer.missing", 0) != 0) return nullptr;
  mixer* m = new mixer;
  m->card = card;
  return m;
}

extern "C" void mixer_close(struct mixer* m) {
  if (m == nullptr) return;
  Log("close");
  for (mixer_ctl* ctl : m->controls) delete ctl;
  delete m;
}

extern "C" struct mixer_ctl* mixer_get_ctl_by_name(struct mixer* m, const char* name) {
  if (m == nullptr || name == nullptr || IsMissing(name)) return nullptr;
  mixer_ctl* ctl = new mixer_ctl{name};
  m->controls.push_back(ctl);
  return ctl;
}

extern "C" int mixer_ctl_set_value(struct mixer_ctl* ctl, unsigned int id, int value) {
  if (ctl == nullptr) return -EINVAL;
  Log("set " + ctl->name + " " + std::to_string(id) + " " + std::to_string(value));
  return 0;
}
