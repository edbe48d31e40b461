#include "results/result.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "config/parse_config.h"

uint8_t pcba_result_image[RESULT_IMAGE_SIZE];
uint8_t phone_result_image[RESULT_IMAGE_SIZE];
uint8_t pcba_phone;
bool pcba_image_ready;
bool phone_image_ready;
pthread_mutex_t result_image_lock = PTHREAD_MUTEX_INITIALIZER;

#define RESULT_DIR "/productinfo"
#define RESULT_DIR_MODE 0777
#define RESULT_FILE_MODE 0777
// The last record that has a result byte of its own (63's is the overall byte).
#define RESULT_LAST_CASE 62

// Case ids of the suggestion items, in the order of their menu.
static const uint8_t kSuggestionCaseIds[] = {26, 25, 27, 51, 52, 53, 54, 41};

bool is_suggestion_item(uint8_t id) {
  for (uint8_t suggestion : kSuggestionCaseIds) {
    if (suggestion == id) return true;
  }
  return false;
}

static uint8_t* selected_image() { return pcba_phone ? pcba_result_image : phone_result_image; }

void save_result(uint8_t id, char result) {
  if (result != RESULT_PASS && result != RESULT_FAIL) return;
  if (id > RESULT_LAST_CASE) return;
  uint8_t value = static_cast<uint8_t>(result);
  selected_image()[id * RECORD_SIZE + RECORD_RESULT] = value;
  // Suggestion items are kept in the board image whatever list ran them.
  if (is_suggestion_item(id)) pcba_result_image[id * RECORD_SIZE + RECORD_RESULT] = value;
}

uint8_t result_of(uint8_t id) {
  if (id >= RESULT_RECORDS) return RESULT_UNTESTED;
  return selected_image()[id * RECORD_SIZE + RECORD_RESULT];
}

// Overall byte: 2 once a counted item failed, 1 when every counted item passed;
// otherwise (some counted item untested) it keeps its value. Only items marked
// supported with exactly 1, and no suggestion item, count.
static void compute_overall(uint8_t* image) {
  int counted = 0;
  int passed = 0;
  for (int n = 0; n <= RESULT_LAST_CASE; ++n) {
    const uint8_t* record = image + n * RECORD_SIZE;
    if (record[RECORD_SUPPORTED] != 1 || is_suggestion_item(record[RECORD_ID])) continue;
    ++counted;
    if (record[RECORD_RESULT] == RESULT_PASS) ++passed;
    if (record[RECORD_RESULT] == RESULT_FAIL) {
      image[RESULT_OVERALL_BYTE] = RESULT_FAIL;
      break;
    }
  }
  if (passed == counted) image[RESULT_OVERALL_BYTE] = RESULT_PASS;
}

// Moves the whole image with `op` (a read or a write of up to n bytes at
// offset k), repeating short transfers; the bytes moved, or -1 when none.
template <typename Op>
static ssize_t transfer_image(Op op) {
  ssize_t done = 0;
  while (done < RESULT_IMAGE_SIZE) {
    ssize_t n = op(done, RESULT_IMAGE_SIZE - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? done : n;
    done += n;
  }
  return done;
}

static ssize_t read_image(int fd, uint8_t* image) {
  return transfer_image([&](ssize_t at, size_t n) { return read(fd, image + at, n); });
}

static ssize_t write_image(int fd, const uint8_t* image) {
  return transfer_image([&](ssize_t at, size_t n) { return write(fd, image + at, n); });
}

void write_bin(const char* path) {
  int fd = open(path, O_RDWR);
  if (fd < 0) {
    FACTORY_LOGE("%s: mmitest open %s failed.[%d][%s][%d]\n", path);
    return;
  }
  pthread_mutex_lock(&result_image_lock);
  uint8_t* image = selected_image();
  compute_overall(image);
  ssize_t len = write_image(fd, image);
  if (len != RESULT_IMAGE_SIZE) {
    FACTORY_LOGE("%s: write %s failed,len = %d[%d][%s][%d]\n", path, static_cast<int>(len));
    pthread_mutex_unlock(&result_image_lock);
    close(fd);
    return;
  }
  sync();
  pthread_mutex_unlock(&result_image_lock);
  FACTORY_LOGD("%s: %s pcba_phone = %d,len = %d\n", path, pcba_phone, static_cast<int>(len));
  close(fd);
}

void write_current_result() { write_bin(pcba_phone ? PCBA_RESULT_FILE : PHONE_RESULT_FILE); }

void write_both_results() {
  uint8_t saved = pcba_phone;
  pcba_phone = 0;
  write_bin(PHONE_RESULT_FILE);
  pcba_phone = 1;
  write_bin(PCBA_RESULT_FILE);
  pcba_phone = saved;
}

// The image of a new file: {kind, n, support byte of n, untested} per record;
// the display test (record 0) is no board item.
static void initial_image(uint8_t kind, uint8_t* image) {
  for (int n = 0; n < RESULT_RECORDS; ++n) {
    uint8_t* record = image + n * RECORD_SIZE;
    record[RECORD_KIND] = kind;
    record[RECORD_ID] = static_cast<uint8_t>(n);
    record[RECORD_SUPPORTED] = test_case_support(static_cast<uint8_t>(n));
    record[RECORD_RESULT] = RESULT_UNTESTED;
  }
  if (kind == RESULT_KIND_PCBA) image[RECORD_SUPPORTED] = 0;
}

// One result file as read_bin reads it, with its log texts.
struct result_file_read {
  const char* path;
  uint8_t kind;
  uint8_t* image;
  bool* ready;
  const char* open_failed;
  const char* read_failed;
};

// Whether every record of `image` is a result record of a file of `kind`: its
// kind byte is the file's and its case id is its index. Erased storage (all
// 0xFF) or another file's bytes are not, and their support bytes must not
// decide the overall result.
static bool holds_result_records(const uint8_t* image, uint8_t kind) {
  for (int n = 0; n < RESULT_RECORDS; ++n) {
    const uint8_t* record = image + n * RECORD_SIZE;
    if (record[RECORD_KIND] != kind || record[RECORD_ID] != n) return false;
  }
  return true;
}

// Reads a whole image; the image changes only when all 256 bytes arrived and
// they are result records of `kind`, so a short or foreign file leaves what was
// loaded before.
static bool load_image(int fd, const char* path, uint8_t kind, uint8_t* image,
                       const char* fail_fmt) {
  uint8_t buffer[RESULT_IMAGE_SIZE];
  ssize_t len = read_image(fd, buffer);
  if (len != RESULT_IMAGE_SIZE) {
    FACTORY_LOGE_AS("read_bin", fail_fmt, path, static_cast<int>(len));
    return false;
  }
  if (!holds_result_records(buffer, kind)) {
    FACTORY_LOGD_AS("read_bin", "%s: mmitest %s holds no result records\n", path);
    return false;
  }
  memcpy(image, buffer, RESULT_IMAGE_SIZE);
  return true;
}

// Loads one file into its image. An image that holds nothing of this run yet
// and whose file could not be read whole, or holds no result records, is set
// up as a new file's, so that a later write never puts records over the file
// that were neither read from it nor tested; one that holds this run's records
// keeps them.
static void read_result_file(const result_file_read& file) {
  int fd = open(file.path, O_RDONLY);
  if (fd < 0) FACTORY_LOGE_AS("read_bin", file.open_failed, file.path);
  pthread_mutex_lock(&result_image_lock);
  if (fd >= 0 && load_image(fd, file.path, file.kind, file.image, file.read_failed)) {
    *file.ready = true;
  } else if (!*file.ready) {
    initial_image(file.kind, file.image);
    *file.ready = true;
    FACTORY_LOGD_AS("read_bin", "%s: mmitest %s not read, set up as a new image\n", file.path);
  }
  pthread_mutex_unlock(&result_image_lock);
  if (fd >= 0) close(fd);
}

void read_bin() {
  read_result_file({PHONE_RESULT_FILE, RESULT_KIND_PHONE, phone_result_image, &phone_image_ready,
                    "%s: mmitest open %s failed[%d][%s][%d]\n",
                    "%s: read %s failed,len = %d[%d][%s][%d]\n"});
  read_result_file({PCBA_RESULT_FILE, RESULT_KIND_PCBA, pcba_result_image, &pcba_image_ready,
                    "%s: mmitest open %s failed.[%d][%s][%d]\n",
                    "%s: read %s failed, len = %d[%d][%s][%d]\n"});
}

// The log texts of one result file's creation.
struct result_file_logs {
  const char* create_failed;
  const char* write_failed;
};

// Creates `path` with its initial image, through a temporary file renamed into
// place, so that an interrupted creation never leaves a short result file.
// False when it failed (logged).
static bool create_result_file(const char* path, uint8_t kind, const result_file_logs& logs) {
  char temp[128];
  snprintf(temp, sizeof temp, "%s.tmp", path);
  int fd = open(temp, O_RDWR | O_CREAT | O_TRUNC, RESULT_FILE_MODE);
  if (fd < 0) {
    FACTORY_LOGE_AS("test_result_mkdir", logs.create_failed, path);
    return false;
  }
  uint8_t image[RESULT_IMAGE_SIZE] = {};
  initial_image(kind, image);
  ssize_t len = write_image(fd, image);
  if (len != RESULT_IMAGE_SIZE || fsync(fd) != 0) {
    FACTORY_LOGE_AS("test_result_mkdir", logs.write_failed, path, static_cast<int>(len));
    close(fd);
    unlink(temp);
    return false;
  }
  close(fd);
  if (rename(temp, path) != 0) {
    FACTORY_LOGE_AS("test_result_mkdir", logs.create_failed, path);
    unlink(temp);
    return false;
  }
  return true;
}

void test_result_mkdir() {
  if (chmod(RESULT_DIR, RESULT_DIR_MODE) != 0) {
    FACTORY_LOGE("%s: mmitest chmod /productinfo failed.[%d][%s][%d]\n");
    return;
  }
  if (access(PCBA_RESULT_FILE, F_OK) != 0 &&
      !create_result_file(PCBA_RESULT_FILE, RESULT_KIND_PCBA,
                          {"%s: mmitest,create %s failed.[%d][%s][%d]\n",
                           "%s: mmitest %s write_len = %d.[%d][%s][%d]\n"})) {
    return;
  }
  if (access(PHONE_RESULT_FILE, F_OK) != 0) {
    create_result_file(PHONE_RESULT_FILE, RESULT_KIND_PHONE,
                       {"%s: mmitest create %s failed.[%d][%s][%d]\n",
                        "%s: mmitest write %s failed! write_len = %d.[%d][%s][%d]\n"});
  }
}
