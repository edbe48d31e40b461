// Builds the file system of a simulated phone from a short description: the
// folders the program expects, phone.conf, the property file, device nodes, input
// feeds, the font and FreeType links, and any files a test adds. The root is a
// fresh temporary folder, removed when the PhoneRoot goes (kept when the
// environment variable HWBENCH_KEEP_ROOT is set, for looking at a failed run).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// One /dev/input/eventN device.
struct InputDeviceSpec {
  std::string name;
  std::vector<int> keys;          // key codes it reports (EV_KEY)
  int touch_x_max = 0;            // multi-touch position ranges 0..max; 0: no touch
  int touch_y_max = 0;
  bool touch_tracking_ids = true; // reports ABS_MT_TRACKING_ID and ABS_MT_SLOT
  bool trackball = false;         // relative vertical motion (REL_Y)
  std::vector<int> switches;      // switch codes (EV_SW)
};

enum class DisplayKind { kFramebuffer, kAdf, kBoth, kNone };

struct PhoneDescription {
  int width = 720;
  int height = 1440;
  DisplayKind display = DisplayKind::kFramebuffer;
  int bits_per_pixel = 32;        // framebuffer depth (the program draws 32 or 16)
  int framebuffer_screens = 2;    // screens the framebuffer memory holds (1 or 2; 0: none)
  int framebuffer_line_padding = 0;  // bytes each framebuffer row has past its pixels
  int adf_devices = 1;            // ADF devices /dev/adf0.. (with kAdf or kBoth)
  std::map<std::string, std::string> properties;
  std::vector<InputDeviceSpec> inputs = DefaultInputs();
  std::vector<std::string> config_lines;  // extra phone.conf lines
  std::map<std::string, std::string> files;  // program path -> content
  bool fonts = true;              // link the CJK font and FreeType into /system
  std::string cmdline = "console=ttyS1 androidboot.hardware=qvtc";
  std::map<std::string, std::string> environment;  // the program's environment variables

  // A key pad (power, volume) as event0 and a touch panel as event1.
  static std::vector<InputDeviceSpec> DefaultInputs();
};

class PhoneRoot {
 public:
  explicit PhoneRoot(const PhoneDescription& description = PhoneDescription());
  ~PhoneRoot();
  PhoneRoot(const PhoneRoot&) = delete;
  PhoneRoot& operator=(const PhoneRoot&) = delete;

  const std::string& path() const { return path_; }
  const PhoneDescription& description() const { return description_; }
  // Host path of a program path ("/dev/x" -> "<root>/dev/x").
  std::string HostPath(std::string_view program_path) const;
  // Host path of a simulator file ("log.txt" -> "<root>/.sim/log.txt").
  std::string SimPath(std::string_view name) const;

  // Writes a file at a program path, creating its folders.
  void WriteFile(std::string_view program_path, std::string_view content) const;
  // The content of a program path ("" when missing).
  std::string ReadFile(std::string_view program_path) const;
  bool Exists(std::string_view program_path) const;
  void SetProperty(std::string_view name, std::string_view value) const;
  void AddConfigLine(std::string_view line) const;

  // Makes `program_path` a scripted node that returns `values` in turn (the last
  // one stays); see scripted_node.h for the script form.
  void ScriptNode(std::string_view program_path, const std::vector<std::string>& values) const;
  // Adds a reaction: writing `text` to `program_path` makes `target` read `value`.
  void OnWrite(std::string_view program_path, std::string_view text, std::string_view target,
               std::string_view value) const;
  // Appends values to a scripted node while the program runs.
  void AppendNodeValues(std::string_view program_path,
                        const std::vector<std::string>& values) const;

  // The simulator's outputs.
  std::string LogText() const;          // the Android log
  std::string ShellLog() const;         // commands run through the shell
  std::string WritesLog() const;        // writes to scripted nodes
  std::string RebootRecord() const;     // "" until the program rebooted

 private:
  void Build();
  void BuildInputs() const;
  void BuildDisplay() const;

  PhoneDescription description_;
  std::string path_;
};

}  // namespace harness
