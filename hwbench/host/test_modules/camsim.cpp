// Simulated camera HAL library with the three test entry points, placed at
// /vendor/lib/hw/camera.<platform>.so in a test root. The preview runs on its own
// thread and hands the frame callback a recognisable picture: red grows from
// left to right, green from top to bottom, and a blue block marks the top-left
// corner, so that the program's rotation and mirroring show on the screen.
// Frames come in the sensor's orientation: the requested height wide and the
// requested width high, so that a quarter turn makes them the requested size.
//
// Knobs, read at each init from ROOT/.sim/phone.conf:
//   camera.init_fail = 1         init answers -1 (no preview)
//   camera.frame_width = N       frame size instead of the sensor's
//   camera.frame_height = N
//   camera.frames = N            frames per preview (0: until the preview stops)
//   camera.frame_interval_ms = N real time between frames (default 100)
// What the program did goes to ROOT/.sim/camera.log: "init ID W H BPP",
// "frame N WxH" (after the callback returned), "deinit", "close".
// Built a second time without eng_test_camera_close (CAMSIM_NO_CLOSE), for a
// library that misses an entry point.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

typedef int (*camsim_frame_cb)(int width, int height, void* pixels);

namespace {

const int kDefaultIntervalMs = 100;
const int kMarkerFraction = 8;  // the marker is 1/8 of the frame each way
const int kMaxChannel = 255;

struct camsim_state {
  pthread_t thread;
  bool running = false;
  std::atomic<bool> stop{false};
  int width = 0;
  int height = 0;
  int pixel_bytes = 4;
  int frames = 0;
  int interval_ms = kDefaultIntervalMs;
  camsim_frame_cb callback = nullptr;
};

camsim_state s_camera;

std::string sim_path(const char* name) {
  const char* root = getenv("HWBENCH_ROOT");
  return std::string(root != nullptr ? root : "") + "/.sim/" + name;
}

void camsim_log(const std::string& line) {
  FILE* log = fopen(sim_path("camera.log").c_str(), "a");
  if (log == nullptr) return;
  fprintf(log, "%s\n", line.c_str());
  fclose(log);
}

// The value of `key` in phone.conf (the last line wins), or `fallback`.
long camsim_knob(const char* key, long fallback) {
  FILE* conf = fopen(sim_path("phone.conf").c_str(), "r");
  if (conf == nullptr) return fallback;
  long value = fallback;
  char line[512];
  size_t key_len = strlen(key);
  while (fgets(line, sizeof line, conf) != nullptr) {
    if (strncmp(line, key, key_len) != 0) continue;
    const char* rest = line + key_len;
    while (*rest == ' ') rest++;
    if (*rest != '=') continue;
    value = strtol(rest + 1, nullptr, 10);
  }
  fclose(conf);
  return value;
}

void camsim_fill(std::vector<unsigned char>* frame) {
  const int w = s_camera.width;
  const int h = s_camera.height;
  const size_t p = s_camera.pixel_bytes;
  frame->assign(static_cast<size_t>(w) * h * p, 0);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      int r = w > 1 ? x * kMaxChannel / (w - 1) : 0;
      int g = h > 1 ? y * kMaxChannel / (h - 1) : 0;
      int b = 0;
      if (x < w / kMarkerFraction && y < h / kMarkerFraction) r = g = 0, b = kMaxChannel;
      unsigned char* px = frame->data() + (static_cast<size_t>(y) * w + x) * p;
      if (p == 2) {
        unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        px[0] = static_cast<unsigned char>(v & 0xFF);
        px[1] = static_cast<unsigned char>(v >> 8);
      } else {
        px[0] = static_cast<unsigned char>(r);
        px[1] = static_cast<unsigned char>(g);
        px[2] = static_cast<unsigned char>(b);
      }
    }
  }
}

void camsim_pause_ms(int ms) {
  timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

void* camsim_preview(void*) {
  std::vector<unsigned char> frame;
  camsim_fill(&frame);
  int sent = 0;
  while (!s_camera.stop) {
    if (s_camera.frames > 0 && sent >= s_camera.frames) {
      camsim_pause_ms(s_camera.interval_ms);
      continue;
    }
    s_camera.callback(s_camera.width, s_camera.height, frame.data());
    sent++;
    camsim_log("frame " + std::to_string(sent) + " " + std::to_string(s_camera.width) + "x" +
               std::to_string(s_camera.height));
    camsim_pause_ms(s_camera.interval_ms);
  }
  return nullptr;
}

}  // namespace

EXPORT int eng_tst_camera_init(int camera_id, int width, int height, int pixel_bytes,
                               camsim_frame_cb callback) {
  camsim_log("init " + std::to_string(camera_id) + " " + std::to_string(width) + " " +
             std::to_string(height) + " " + std::to_string(pixel_bytes));
  if (camsim_knob("camera.init_fail", 0) != 0 || callback == nullptr || s_camera.running) {
    return -1;
  }
  s_camera.width = static_cast<int>(camsim_knob("camera.frame_width", height));
  s_camera.height = static_cast<int>(camsim_knob("camera.frame_height", width));
  s_camera.pixel_bytes = pixel_bytes == 2 ? 2 : 4;
  s_camera.frames = static_cast<int>(camsim_knob("camera.frames", 0));
  s_camera.interval_ms =
      static_cast<int>(camsim_knob("camera.frame_interval_ms", kDefaultIntervalMs));
  s_camera.callback = callback;
  s_camera.stop = false;
  if (pthread_create(&s_camera.thread, nullptr, camsim_preview, nullptr) != 0) return -1;
  s_camera.running = true;
  return 0;
}

EXPORT void eng_tst_camera_deinit(void) {
  camsim_log("deinit");
  if (!s_camera.running) return;
  s_camera.stop = true;
  pthread_join(s_camera.thread, nullptr);
  s_camera.running = false;
}

#ifndef CAMSIM_NO_CLOSE
EXPORT void eng_test_camera_close(void) { camsim_log("close"); }
#endif
