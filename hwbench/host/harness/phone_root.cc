/*
 * Builds a throwaway folder that stands for a phone's file system and removes it at the end. The
 * constructor makes the folder and Build fills it from the description: plain files at the
 * program's paths, and the simulation's own files under /.sim. Tests then change or read these
 * files through the other methods, which map a program path to the host with HostPath or SimPath.
 * Where a script or the property list is changed later, a file lock is held during the write.
 */
#include "harness/phone_root.h"

#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim_files.h"

namespace harness {
namespace {

namespace fs = std::filesystem;

// Where Debian's packages put what the phone's /system holds.
constexpr const char* kHostFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kHostFreeType = "/usr/lib/x86_64-linux-gnu/libfreetype.so.6";
constexpr const char* kPhoneFont = "/system/fonts/NotoSansCJK-Regular.ttc";
constexpr const char* kPhoneFreeType = "/system/lib/libft2.so";

// Folders every phone has.
constexpr const char* kFolders[] = {
    "/dev/input", "/dev/graphics", "/sys/class", "/proc", "/vendor/etc", "/vendor/lib",
    "/productinfo", "/data/misc", "/cache", "/system/fonts", "/system/lib", "/storage",
    "/.sim/input", "/.sim/nodes", "/.sim/sockets", "/.sim/screen",
};

std::string MakeTempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so the string
  // it is given is also the result.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hwbench-root-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Codes 116, 114 and 115 give "116,114,115"; an empty list gives an empty string.
std::string JoinCodes(const std::vector<int>& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size(); ++i) out += (i ? "," : "") + std::to_string(codes[i]);
  return out;
}

}  // namespace

// The position in the list is the event number: the keys become event0 and the touchscreen event1.
// The touch ranges end at the last pixel of a 720 by 1440 screen.
std::vector<InputDeviceSpec> PhoneDescription::DefaultInputs() {
  InputDeviceSpec keys;
  keys.name = "qvtc-keypad";
  keys.keys = {KEY_POWER, KEY_VOLUMEDOWN, KEY_VOLUMEUP};
  InputDeviceSpec touch;
  touch.name = "qvtc-touchscreen";
  touch.touch_x_max = 719;
  touch.touch_y_max = 1439;
  return {keys, touch};
}

PhoneRoot::PhoneRoot(const PhoneDescription& description)
    : description_(description), path_(MakeTempRoot()) {
  Build();
}

PhoneRoot::~PhoneRoot() {
  // Being set is enough, even to an empty value, to keep the folder for inspection.
  if (std::getenv("HWBENCH_KEEP_ROOT") != nullptr) return;
  std::error_code ignored;
  // The form with an error code does not throw for files it cannot remove, which a destructor must
  // not do.
  fs::remove_all(path_, ignored);
}

std::string PhoneRoot::HostPath(std::string_view program_path) const {
  std::string p(program_path);
  // "proc/cmdline" and "/proc/cmdline" both lead to the same file under the root.
  return path_ + (p.empty() || p[0] != '/' ? "/" : "") + p;
}

std::string PhoneRoot::SimPath(std::string_view name) const {
  return path_ + "/.sim/" + std::string(name);
}

void PhoneRoot::WriteFile(std::string_view program_path, std::string_view content) const {
  std::string host = HostPath(program_path);
  fs::create_directories(fs::path(host).parent_path());
  if (!host::WriteHostFile(host, content)) throw std::runtime_error("cannot write " + host);
}

std::string PhoneRoot::ReadFile(std::string_view program_path) const {
  return host::ReadHostFile(HostPath(program_path));
}

bool PhoneRoot::Exists(std::string_view program_path) const {
  return host::HostFileExists(HostPath(program_path));
}

// Adds a line and leaves earlier ones in place, so a name set twice appears twice, the newer value
// last.
void PhoneRoot::SetProperty(std::string_view name, std::string_view value) const {
  std::string file = SimPath("properties");
  host::HostFileLock lock(file);
  host::AppendHostFile(file, std::string(name) + "=" + std::string(value) + "\n");
}

void PhoneRoot::AddConfigLine(std::string_view line) const {
  host::AppendHostFile(SimPath("phone.conf"), std::string(line) + "\n");
}

// The values "1" and "2" become the lines "value<TAB>1" and "value<TAB>2". The program path is
// joined on directly and must begin with a slash. This writes the script as a whole, so rules from
// OnWrite belong after it.
void PhoneRoot::ScriptNode(std::string_view program_path,
                           const std::vector<std::string>& values) const {
  // A node that already exists keeps its content.
  if (!Exists(program_path)) WriteFile(program_path, "");
  std::string script = SimPath("nodes") + std::string(program_path);
  fs::create_directories(fs::path(script).parent_path());
  host::HostFileLock lock(script);
  std::string text;
  for (const std::string& value : values) text += "value\t" + value + "\n";
  host::WriteHostFile(script, text);
}

// Text "1", target "/sys/b" and value "on" become one line of four tab-separated fields, beginning
// with on-write. Nothing is escaped, so a tab or newline in an argument would break the line up.
void PhoneRoot::OnWrite(std::string_view program_path, std::string_view text,
                        std::string_view target, std::string_view value) const {
  std::string script = SimPath("nodes") + std::string(program_path);
  // Done before the lock is taken, because ScriptNode takes the same lock itself.
  if (!host::HostFileExists(script)) ScriptNode(program_path, {});
  host::HostFileLock lock(script);
  host::AppendHostFile(script, "on-write\t" + std::string(text) + "\t" + std::string(target) +
                                   "\t" + std::string(value) + "\n");
}

// Adds values behind those already scripted. Unlike ScriptNode it makes neither the node nor the
// script's folder, so call that first.
void PhoneRoot::AppendNodeValues(std::string_view program_path,
                                 const std::vector<std::string>& values) const {
  std::string script = SimPath("nodes") + std::string(program_path);
  host::HostFileLock lock(script);
  std::string text;
  for (const std::string& value : values) text += "value\t" + value + "\n";
  host::AppendHostFile(script, text);
}

std::string PhoneRoot::LogText() const { return host::ReadHostFile(SimPath("log.txt")); }
std::string PhoneRoot::ShellLog() const { return host::ReadHostFile(SimPath("shell.log")); }
std::string PhoneRoot::WritesLog() const { return host::ReadHostFile(SimPath("writes.log")); }
std::string PhoneRoot::RebootRecord() const { return host::ReadHostFile(SimPath("reboot")); }

// The order matters: the folders come first because mkfifo and the symlinks do not make their
// parents, and phone.conf is written before BuildInputs and BuildDisplay append to it.
void PhoneRoot::Build() {
  for (const char* folder : kFolders) fs::create_directories(HostPath(folder));
  WriteFile("/proc/cmdline", description_.cmdline + "\n");
  std::string properties;
  for (const auto& [name, value] : description_.properties) properties += name + "=" + value + "\n";
  WriteFile("/.sim/properties", properties);
  std::ostringstream config;
  config << "display.width = " << description_.width << "\n"
         << "display.height = " << description_.height << "\n";
  WriteFile("/.sim/phone.conf", config.str());
  BuildInputs();
  BuildDisplay();
  // Last, so that they override what the description set up.
  for (const std::string& line : description_.config_lines) AddConfigLine(line);
  if (description_.fonts) {
    fs::create_symlink(kHostFont, HostPath(kPhoneFont));
    fs::create_symlink(kHostFreeType, HostPath(kPhoneFreeType));
  }
  // After everything else, so a description can supply its own content for a path filled above,
  // such as /proc/cmdline.
  for (const auto& [program_path, content] : description_.files) WriteFile(program_path, content);
}

// Each input gets an empty node file at its /dev/input path, a FIFO under /.sim that carries its
// events, and lines in phone.conf that describe it. Those lines are gathered and appended in one
// go at the end.
void PhoneRoot::BuildInputs() const {
  std::ostringstream config;
  for (size_t n = 0; n < description_.inputs.size(); ++n) {
    const InputDeviceSpec& input = description_.inputs[n];
    std::string key = "input." + std::to_string(n) + ".";
    WriteFile("/dev/input/event" + std::to_string(n), "");
    std::string fifo = SimPath("input/event" + std::to_string(n));
    if (mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + fifo);
    config << key << "name = " << input.name << "\n";
    // A copy, so that adding BTN_TOUCH leaves the description unchanged.
    std::vector<int> keys = input.keys;
    // Both ranges must be set for the device to count as a touchscreen. The second device then
    // gets a line such as "input.1.abs.53 = 0,719", where 53 is ABS_MT_POSITION_X.
    bool touch = input.touch_x_max > 0 && input.touch_y_max > 0;
    if (touch) keys.push_back(BTN_TOUCH);
    if (!keys.empty()) config << key << "keys = " << JoinCodes(keys) << "\n";
    if (touch) {
      config << key << "abs." << ABS_MT_POSITION_X << " = 0," << input.touch_x_max << "\n"
             << key << "abs." << ABS_MT_POSITION_Y << " = 0," << input.touch_y_max << "\n";
      if (input.touch_tracking_ids) {
        config << key << "abs." << ABS_MT_SLOT << " = 0,9\n"
               << key << "abs." << ABS_MT_TRACKING_ID << " = 0,65535\n";
      }
    }
    if (input.trackball) config << key << "rel = " << REL_Y << "\n";
    if (!input.switches.empty()) config << key << "switches = " << JoinCodes(input.switches) << "\n";
  }
  host::AppendHostFile(SimPath("phone.conf"), config.str());
}

// Makes the nodes of the chosen display kind; kBoth takes both branches.
void PhoneRoot::BuildDisplay() const {
  const PhoneDescription& d = description_;
  if (d.display == DisplayKind::kFramebuffer || d.display == DisplayKind::kBoth) {
    size_t line_length =
        static_cast<size_t>(d.width) * d.bits_per_pixel / 8 + d.framebuffer_line_padding;
    // 720 pixels of 32 bits without padding give rows of 2880 bytes, and two screens of 1440 rows
    // come to 8294400 bytes.
    size_t size = line_length * d.height * d.framebuffer_screens;
    WriteFile("/dev/graphics/fb0", "");
    // Growing the empty file fills it with zero bytes, so the memory starts out black.
    fs::resize_file(HostPath("/dev/graphics/fb0"), size);
    AddConfigLine("fb.bits_per_pixel = " + std::to_string(d.bits_per_pixel));
    // Includes the padding, which the framebuffer device could not work out from width and depth:
    // 64 bytes more make rows of 2944, not 2880.
    AddConfigLine("fb.line_length = " + std::to_string(line_length));
  }
  if (d.display == DisplayKind::kAdf || d.display == DisplayKind::kBoth) {
    // Empty files are enough to make the paths exist: one device, one interface and one overlay
    // engine for each number.
    for (int n = 0; n < d.adf_devices; ++n) {
      std::string id = std::to_string(n);
      WriteFile("/dev/adf" + id, "");
      WriteFile("/dev/adf-interface" + id + ".0", "");
      WriteFile("/dev/adf-overlay-engine" + id + ".0", "");
    }
  }
}

}  // namespace harness
