// Fuzzes the result images read back from their files: each input gives the
// phone and board result files of a scratch phone root (either may be missing,
// short or long), which read_bin loads, each file on its own, over images that
// already hold something. An image must take all 256 bytes of a whole file of
// result records of its kind (each record's kind byte the file's, its case id
// its index); for a short, missing or foreign one it keeps what it held when it
// was loaded before, and is otherwise set up as a new file's. Results are then
// recorded and the image of the mode written back with its overall byte, which
// must read back unchanged.
// Input: SplitFuzzInput parts {controls, phone file, board file}. Control byte
// 0: bit 0 no phone file, bit 1 no board file, bit 2 board mode (pcba_phone),
// bit 3 both images loaded before; the following byte pairs are {case id,
// result} handed to save_result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/hwbench_fuzz_root.h"
#include "results/result.h"

namespace {

constexpr uint8_t kNoPhoneFile = 0x01;
constexpr uint8_t kNoBoardFile = 0x02;
constexpr uint8_t kBoardMode = 0x04;
constexpr uint8_t kLoadedBefore = 0x08;
// Every id a caller can ask about (case ids are unsigned 8-bit).
constexpr int kCaseIds = 256;
// Odd steps, so that the images held before the read differ in every byte.
constexpr uint8_t kPhoneStep = 7;
constexpr uint8_t kBoardStep = 13;

using Image = std::vector<uint8_t>;

Image Copy(const uint8_t* image) { return Image(image, image + RESULT_IMAGE_SIZE); }

void Fill(uint8_t* image, uint8_t step) {
  for (int i = 0; i < RESULT_IMAGE_SIZE; i++) image[i] = static_cast<uint8_t>(i * step + 1);
}

// The image of a new file of `kind`: {kind, n, support byte, untested}; no
// configuration is read here, so every support byte is 0.
Image NewImage(uint8_t kind) {
  Image image(RESULT_IMAGE_SIZE, 0);
  for (int n = 0; n < RESULT_RECORDS; n++) {
    image[n * RECORD_SIZE + RECORD_KIND] = kind;
    image[n * RECORD_SIZE + RECORD_ID] = static_cast<uint8_t>(n);
  }
  return image;
}

// Whether the first 256 bytes of `file` are result records of `kind`.
bool HoldsRecords(const std::string& file, uint8_t kind) {
  if (file.size() < RESULT_IMAGE_SIZE) return false;
  for (int n = 0; n < RESULT_RECORDS; n++) {
    if (static_cast<uint8_t>(file[n * RECORD_SIZE + RECORD_KIND]) != kind ||
        static_cast<uint8_t>(file[n * RECORD_SIZE + RECORD_ID]) != n)
      return false;
  }
  return true;
}

// The image a file gives: its first 256 bytes when they are its records, else
// `before` for an image loaded before, else a new file's.
Image Expected(bool present, const std::string& file, const Image& before, bool loaded,
               uint8_t kind) {
  if (present && HoldsRecords(file, kind))
    return Image(file.begin(), file.begin() + RESULT_IMAGE_SIZE);
  return loaded ? before : NewImage(kind);
}

void PlaceFile(const char* path, bool present, const std::string& bytes) {
  if (present) {
    vantra::fuzz::WriteRootFile(path, bytes);
  } else {
    vantra::fuzz::RemoveRootFile(path);
  }
}

void CheckResultOf(const uint8_t* image) {
  for (int id = 0; id < kCaseIds; id++) {
    uint8_t want = id < RESULT_RECORDS ? image[id * RECORD_SIZE + RECORD_RESULT] : RESULT_UNTESTED;
    if (result_of(static_cast<uint8_t>(id)) != want) abort();
  }
}

// Only result bytes (and only to a pass or fail) may change.
void CheckOnlyResults(const Image& before, const uint8_t* image) {
  for (int i = 0; i < RESULT_IMAGE_SIZE; i++) {
    if (image[i] == before[i]) continue;
    if (i % RECORD_SIZE != RECORD_RESULT || i == RESULT_OVERALL_BYTE ||
        (image[i] != RESULT_PASS && image[i] != RESULT_FAIL)) {
      abort();
    }
  }
}

// The files of one input and what they should give.
struct Files {
  bool phone;
  bool board;
  bool loaded;  // both images were loaded before this read
  const std::string& phone_bytes;
  const std::string& board_bytes;
};

// read_bin over images that already hold something.
void ReadAndCheck(const Files& files) {
  Fill(phone_result_image, kPhoneStep);
  Fill(pcba_result_image, kBoardStep);
  const Image phone_before = Copy(phone_result_image);
  const Image board_before = Copy(pcba_result_image);
  phone_image_ready = pcba_image_ready = files.loaded;
  read_bin();
  if (Copy(phone_result_image) != Expected(files.phone, files.phone_bytes, phone_before,
                                           files.loaded, RESULT_KIND_PHONE) ||
      Copy(pcba_result_image) != Expected(files.board, files.board_bytes, board_before,
                                          files.loaded, RESULT_KIND_PCBA)) {
    abort();
  }
  if (!phone_image_ready || !pcba_image_ready) abort();
  if (pthread_mutex_trylock(&result_image_lock) != 0) abort();
  pthread_mutex_unlock(&result_image_lock);
  pcba_phone = 0;
  CheckResultOf(phone_result_image);
  pcba_phone = 1;
  CheckResultOf(pcba_result_image);
}

// save_result with each {case id, result} pair of `pairs`.
void SaveAndCheck(const std::string& pairs) {
  const Image phone_loaded = Copy(phone_result_image);
  const Image board_loaded = Copy(pcba_result_image);
  for (size_t at = 0; at + 1 < pairs.size(); at += 2) {
    save_result(static_cast<uint8_t>(pairs[at]), pairs[at + 1]);
  }
  CheckOnlyResults(phone_loaded, phone_result_image);
  CheckOnlyResults(board_loaded, pcba_result_image);
}

// Writes the image of the mode; it reads back as written.
void WriteAndCheck(const Files& files) {
  uint8_t* image = pcba_phone ? pcba_result_image : phone_result_image;
  const Image saved = Copy(image);
  write_current_result();
  const Image written = Copy(image);
  // Writing sets the overall byte at most.
  for (int i = 0; i < RESULT_OVERALL_BYTE; i++) {
    if (written[i] != saved[i]) abort();
  }
  const uint8_t overall = written[RESULT_OVERALL_BYTE];
  if (overall != saved[RESULT_OVERALL_BYTE] && overall != RESULT_PASS && overall != RESULT_FAIL)
    abort();
  if (!(pcba_phone ? files.board : files.phone)) return;  // nothing to write into
  const std::string file =
      vantra::fuzz::ReadRootFile(pcba_phone ? PCBA_RESULT_FILE : PHONE_RESULT_FILE);
  if (file.size() < RESULT_IMAGE_SIZE ||
      Image(file.begin(), file.begin() + RESULT_IMAGE_SIZE) != written)
    abort();
  read_bin();
  if (Copy(image) != written) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  vantra::fuzz::KeepArtifactPathsOffRoot(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = vantra::fuzz::SplitFuzzInput(data, size, 3);
  const std::string& controls = parts[0];
  const uint8_t flags = controls.empty() ? 0 : static_cast<uint8_t>(controls[0]);
  const Files files = {!(flags & kNoPhoneFile), !(flags & kNoBoardFile),
                       (flags & kLoadedBefore) != 0, parts[1], parts[2]};
  PlaceFile(PHONE_RESULT_FILE, files.phone, files.phone_bytes);
  PlaceFile(PCBA_RESULT_FILE, files.board, files.board_bytes);

  vantra::fuzz::RootedRun rooted;
  ReadAndCheck(files);
  pcba_phone = (flags & kBoardMode) ? 1 : 0;
  SaveAndCheck(controls.empty() ? controls : controls.substr(1));
  WriteAndCheck(files);
  return 0;
}
