// The three pages of "> Phone Information": the modem's calibration flags, the
// software versions, and the phone's identity (serial numbers, IMEIs, MAC
// addresses, the production line's phase-check record and the chip UID).
// Showing the MAC addresses also provisions them: a phone without MAC files
// gets a random address, stored for the next time.
#include <cutils/properties.h>
#include <ctype.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "common/factory_log.h"
#include "display/graphics.h"
#include "items/eng_items.h"
#include "items/phone_info_parse.h"
#include "modem/chnl_modem.h"
#include "ui/ui.h"

#define CALI_GROUPS 3
#define CALI_GROUP_MAX 64  // entries a group keeps
#define CALI_SLOT 64
#define CALI_LTE_CONF_NONE 4  // a modem configuration without the LTE bands

#define INFO_TEXT 64
#define PROC_VERSION "/proc/version"
#define PROC_VERSION_MAX 256
#define MISCDATA_PATH_SIZE 512
#define MISCDATA_NAME "miscdata"
#define STATION_TEXT 64

#define BT_MAC_FACTORY "/productinfo/btmac.txt"
#define BT_MAC_WORKING "/data/misc/bluedroid/btmac.txt"
#define BT_MAC_DIR "/data/misc/bluedroid/"
#define WIFI_MAC_FACTORY "/productinfo/wifimac.txt"
#define WIFI_MAC_WORKING "/data/misc/wifi/wifimac.txt"
#define WIFI_MAC_DIR "/data/misc/wifi/"
#define MAC_TEXT 32
#define MAC_LINE_MAX 100
// The folder gets the search bits too, so that others can reach the file.
#define MAC_DIR_MODE 0777

#define UID_PATH_1 "sys/class/misc/qvtc_efuse_otp/uid"  // relative, as named
#define UID_PATH_2 "/sys/class/misc/qvtc_otp_ap_efuse/uid"
#define UID_READ_MAX 50

namespace {

// One line of a paged list. The text is only pointed to, so its buffer must live until
// show_paged_list returns; a null text separates groups.
struct info_entry {
  int colour;
  const char* text;
};

// Rows a page holds: text rows 2 .. max_rows + 1.
int page_rows() { return max_rows > 0 ? max_rows : 1; }

// Shows `list` page by page: a null text ends a page that already has text,
// so each group starts on a page of its own. Next (or volume down) turns the
// page and wraps to the first; back, power and the back key leave.
int show_paged_list(const char* caller, const char* title, const info_entry* list, int count,
                    const char* next, int page_total) {
  // Index of the entry that opens the current page. It moves only when a page is turned.
  int start = 0;
  int page = 1;
  for (;;) {
    int row = 2;
    int i = start;
    bool has_text = false;
    while (i < count) {
      const info_entry& e = list[i++];
      if (e.text == nullptr) {
        // A separator met before any text is passed over, so an empty group does not produce a
        // blank page.
        if (has_text) break;
        continue;
      }
      ui_set_color(e.colour);
      row = ui_show_text(row, 0, e.text);
      has_text = true;
      // Rows are counted from row 2, where the page begins, using the row ui_show_text returned
      // for the entry just drawn. The entry that reaches the limit is still shown on this page.
      if (row - 2 >= page_rows()) break;
    }
    // A total of 0 means that the caller wants no page number.
    if (page_total > 0) ui_show_page(static_cast<unsigned>(page), static_cast<unsigned>(page_total));
    for (;;) {
      // An unexpected key is logged and waited past without redrawing; only turning the page
      // leaves this inner loop for the outer one.
      int key = ui_wait_button(nullptr, next, "Back");
      if (key == VIR_NEXT_PAGE || key == KEY_VOLUMEDOWN) break;
      if (key == VIR_FAIL || key == KEY_POWER || key == KEY_BACK) {
        FACTORY_LOGD_AS(caller, "%s: exist\n");
        return 0;
      }
      FACTORY_LOGE_AS(caller, "%s: the key is unexpected![%d][%s][%d]\n");
    }
    // Skip the empty entries between groups; after the last page, the first.
    while (i < count && list[i].text == nullptr) ++i;
    if (i >= count) {
      start = 0;
      page = 1;
    } else {
      start = i;
      ++page;
    }
    // The caller draws the title of the first page; each later page, the wrapped first one
    // included, is cleared and titled here.
    ui_fill_locked();
    ui_show_title(title);
  }
}

// Calibration groups: entries of a reply, each with its band names rewritten.
char cali_text[CALI_GROUPS][CALI_GROUP_MAX][CALI_SLOT];

// Group `g` from modem text `text`, copied out first: the modem start-up may
// still be storing it.
int cali_group(int g, const char* text, const char* from, const char* to, info_entry* out) {
  char reply[CHNL_MODEM_TEXT_SIZE];
  chnl_text_copy(text, reply, sizeof reply);
  char raw[CALI_GROUP_MAX][CALI_SLOT];
  int skipped = 0;
  int n = cali_entries_parse(reply, &raw[0][0], CALI_GROUP_MAX, CALI_SLOT, &skipped);
  if (skipped > 0) FACTORY_LOGD("%s: mmitest %d cali entries skipped\n", skipped);
  for (int i = 0; i < n; ++i) {
    str_replace(cali_text[g][i], CALI_SLOT, raw[i], from, to);
    out[i].colour = strstr(cali_text[g][i], "Not") ? CL_RED : CL_GREEN;
    out[i].text = cali_text[g][i];
  }
  return n;
}

}  // namespace

int test_cali_info() {
  ui_fill_locked();
  ui_show_title("> Cali Info");
  // Each group can take 64 entries plus its separator, so three groups need at most 3 * 65 = 195
  // places.
  static info_entry list[CALI_GROUPS * (CALI_GROUP_MAX + 1)];
  int count = 0;
  int page_total = 0;
  int rows = page_rows();
  int n = cali_group(0, cali_info, "calibrated", "cali", list + count);
  count += n;
  list[count++] = {CL_WHITE, nullptr};
  // Rounds up to whole pages, taking one row per entry: 9 entries on 4 rows give (9 + 3) / 4 = 3
  // pages. An empty group gives 0, which agrees with show_paged_list skipping its separator.
  page_total += (n + rows - 1) / rows;
  char lte[PROPERTY_VALUE_MAX] = {0};
  property_get("persist.modem.l.enable", lte, "");
  // The property is tested first, so the modem is asked for its configuration only when LTE is
  // enabled.
  if (strcmp(lte, "1") == 0 && test_modem_getlteconf() != CALI_LTE_CONF_NONE) {
    n = cali_group(1, cali_info2, "BAND", "WCDMA BAND", list + count);
    count += n;
    list[count++] = {CL_WHITE, nullptr};
    page_total += (n + rows - 1) / rows;
  }
  n = cali_group(2, cali_info1, "BAND", "WCDMA BAND", list + count);
  count += n;
  list[count++] = {CL_WHITE, nullptr};
  page_total += (n + rows - 1) / rows;
  return show_paged_list(__func__, "> Cali Info", list, count, "Next", page_total);
}

int test_version_show() {
  ui_fill_locked();
  ui_show_title("=== Phone Software Version ===");
  ui_set_color(CL_WHITE);
  char value[PROPERTY_VALUE_MAX];
  char text[INFO_TEXT];
  property_get("ro.product.model", value, "");
  snprintf(text, sizeof text, "BB Chip: %.54s", value);
  int row = ui_show_text(2, 0, text) + 1;
  property_get("ro.build.version.release", value, "");
  snprintf(text, sizeof text, "Android Version:%.47s", value);
  row = ui_show_text(row, 0, text) + 1;
  char kernel[PROC_VERSION_MAX + 1] = {0};
  int fd = open(PROC_VERSION, O_RDONLY);
  if (fd >= 0) {
    ssize_t len = read(fd, kernel, PROC_VERSION_MAX);
    close(fd);
    kernel[len > 0 ? len : 0] = '\0';
  } else {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", PROC_VERSION);
  }
  row = ui_show_text(row, 0, kernel) + 1;
  char version[CHNL_MODEM_TEXT_SIZE];
  chnl_text_copy(test_modem_get_ver(), version, sizeof version);
  char modem[CHNL_MODEM_TEXT_SIZE];
  modem_version_text(version, modem, sizeof modem);
  ui_show_text(row, 0, modem);
  gr_flip();
  while (ui_handle_button(nullptr, nullptr, "Back") != BUTTON_FAIL) {
  }
  return 0;
}

// MAC addresses.

static unsigned get_seed() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Microseconds since the epoch, kept modulo the range of unsigned. The casts matter, because
  // unsigned arithmetic wraps where signed arithmetic would overflow.
  return static_cast<unsigned>(tv.tv_sec) * 1000000u + static_cast<unsigned>(tv.tv_usec);
}

static void create_random_mac(unsigned char* mac) {
  srand(get_seed());
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<unsigned char>(rand() & 0xff);
  // The first three bytes are fixed and only the last three stay random. In 0x9E the lowest bit is
  // clear and the next one set, which marks a unicast, locally administered address;
  // test_phone_info_show would reject a WiFi address with the lowest bit set.
  mac[0] = 0x9E;
  mac[1] = 0x3B;
  mac[2] = 0x17;
}

// Leaves `mac` unchanged when the file cannot be opened.
static void read_mac_from_file(const char* path, unsigned char* mac) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return;
  char text[MAC_TEXT + 1];
  ssize_t len = read(fd, text, MAC_TEXT);
  close(fd);
  // After a failed read the text is empty, and mac_parse then sets `mac` to zero, which the
  // callers take as no address.
  text[len > 0 ? len : 0] = '\0';
  mac_parse(text, mac);
}

// An all-zero address stands for "none found" in generate_bt_mac and generate_wifi_mac.
static bool mac_is_zero(const unsigned char* mac) {
  for (int i = 0; i < 6; ++i) {
    if (mac[i] != 0) return false;
  }
  return true;
}

// Chosen by the text of the path: one containing "bluedroid" belongs to the Bluetooth folder, and
// any other path is taken as WiFi.
static const char* mac_dir_of(const char* path) {
  return strstr(path, "bluedroid") ? BT_MAC_DIR : WIFI_MAC_DIR;
}

// Writes `text` as the whole of the working file `path`: written to a temporary
// file first and renamed over it, so a failure never leaves half an address.
static void store_working_file(const char* caller, const char* path, const char* text,
                               size_t len) {
  const char* dir = mac_dir_of(path);
  // mkdir makes only the last folder of the path, so its parent must exist already.
  if (access(dir, F_OK) != 0 && mkdir(dir, MAC_DIR_MODE) != 0) {
    FACTORY_LOGD_AS(caller, "%s: mkdir %s failed.\n", dir);
    return;
  }
  char tmp[MISCDATA_PATH_SIZE];
  // The temporary file lies beside its target, because rename replaces a file in one step only
  // within the same file system.
  snprintf(tmp, sizeof tmp, "%s.tmp", path);
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    FACTORY_LOGE_AS(caller, "%s: open %s failed[%d][%s][%d]\n", tmp);
    return;
  }
  // A short write counts as a failure, just like an error.
  bool whole = write(fd, text, len) == static_cast<ssize_t>(len);
  // close runs whatever write returned, so the descriptor is not leaked, and its own result counts
  // because it can report a delayed write error.
  if (close(fd) != 0) whole = false;
  if (!whole || rename(tmp, path) != 0) {
    FACTORY_LOGE_AS(caller, "%s: write %s failed[%d][%s][%d]\n", path);
    unlink(tmp);
    return;
  }
  char command[MISCDATA_PATH_SIZE];
  // The mode given to open is reduced by the umask, so the read and write bits for everyone are
  // set again on the renamed file.
  snprintf(command, sizeof command, "chmod 666 %s", path);
  system(command);
}

static void write_mac_to_file(const char* path, const unsigned char* mac) {
  char text[MAC_TEXT];
  int len = snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                     mac[3], mac[4], mac[5]);
  store_working_file(__func__, path, text, static_cast<size_t>(len));
}

static void force_replace_file(const char* dst, const char* src) {
  int fd = open(src, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open %s failed[%d][%s][%d]\n", src);
    return;
  }
  char line[MAC_LINE_MAX + 1];
  ssize_t len = read(fd, line, MAC_LINE_MAX);
  close(fd);
  line[len > 0 ? len : 0] = '\0';
  // Only the first line is copied, without its newline and at most MAC_LINE_MAX bytes long. The
  // text is passed on as it stands, not parsed and formatted again.
  line[strcspn(line, "\n")] = '\0';
  store_working_file(__func__, dst, line, strlen(line));
}

// Tries the working file, then the factory file, then a random address. What the last two give is
// stored as the working file, so the next call finds it at the first step.
static void generate_bt_mac(unsigned char* mac) {
  memset(mac, 0, 6);
  read_mac_from_file(BT_MAC_WORKING, mac);
  if (!mac_is_zero(mac)) return;
  read_mac_from_file(BT_MAC_FACTORY, mac);
  if (!mac_is_zero(mac)) {
    force_replace_file(BT_MAC_WORKING, BT_MAC_FACTORY);
    return;
  }
  create_random_mac(mac);
  write_mac_to_file(BT_MAC_WORKING, mac);
}

// Here the factory file comes first, the reverse of the Bluetooth order: a usable factory address
// replaces the working file at every call, and the working file decides only when there is none.
static void generate_wifi_mac(unsigned char* mac) {
  memset(mac, 0, 6);
  read_mac_from_file(WIFI_MAC_FACTORY, mac);
  if (!mac_is_zero(mac)) {
    force_replace_file(WIFI_MAC_WORKING, WIFI_MAC_FACTORY);
    return;
  }
  read_mac_from_file(WIFI_MAC_WORKING, mac);
  if (!mac_is_zero(mac)) return;
  create_random_mac(mac);
  write_mac_to_file(WIFI_MAC_WORKING, mac);
}

// Phase-check record and UID.

static phase_check_state phase_check;

static void read_phase_check() {
  char dir[PROPERTY_VALUE_MAX] = {0};
  property_get("ro.product.partitionpath", dir, "");
  char path[MISCDATA_PATH_SIZE];
  size_t n = strlen(dir);
  // Adds a slash only when the folder lacks one: "/x/" and "/x" both give "/x/miscdata".
  snprintf(path, sizeof path, n > 0 && dir[n - 1] == '/' ? "%s%s" : "%s/%s", dir, MISCDATA_NAME);
  // Cleared before anything can fail, so each early return leaves `valid` at 0 and no data of an
  // earlier call.
  memset(&phase_check, 0, sizeof phase_check);
  int fd = open(path, O_RDONLY);
  unsigned char record[PHASE_LARGE_SIZE];
  // The first 4 bytes hold the magic number, which decides how long the record is.
  ssize_t len = fd >= 0 ? read(fd, record, 4) : -1;
  if (len != 4) {
    FACTORY_LOGE("%s: fail to open miscdata! %d IN[%d][%s][%d]\n", fd);
    if (fd >= 0) close(fd);
    return;
  }
  size_t size = phase_check_size(record);
  if (size == 0) {
    FACTORY_LOGD("%s: mmitest miscdata magic is unknown\n");
    close(fd);
    return;
  }
  // Reads from offset 0 again, since phase_check_parse wants the record with its magic and the
  // read above moved the file position.
  len = pread(fd, record, size, 0);
  close(fd);
  if (len != static_cast<ssize_t>(size)) {
    FACTORY_LOGE("%s: fail to open miscdata! %d IN[%d][%s][%d]\n", fd);
    return;
  }
  phase_check_parse(record, size, &phase_check);
}

// An empty text fails too, as its terminator is not alphanumeric. The isascii test limits the
// answer to plain ASCII characters.
static bool starts_alnum(const char* text) {
  return isascii(static_cast<unsigned char>(text[0])) && isalnum(static_cast<unsigned char>(text[0]));
}

static void get_sn(char* dst, size_t size, const char* sn, const char* invalid) {
  if (phase_check.valid && starts_alnum(sn)) {
    // The precision stops at the field length, because a serial number that fills its field has no
    // terminator of its own there.
    snprintf(dst, size, "%.*s", phase_check.sn_len, sn);
  } else {
    snprintf(dst, size, "%s", invalid);
  }
}

// test_phone_info_show compares with these two "Invalid" texts to colour the rows red, so a change
// must be made in both places.
static void getSn1(char* dst, size_t size) { get_sn(dst, size, phase_check.sn1, "Invalid sn1"); }
static void getSn2(char* dst, size_t size) { get_sn(dst, size, phase_check.sn2, "Invalid sn2"); }

static void getUid(char* dst, size_t size) {
  // Set first, so that each early return and each rejected text leaves "Invalid" in `dst`.
  snprintf(dst, size, "%s", "Invalid");
  int fd = open(UID_PATH_1, O_RDONLY);
  if (fd < 0) fd = open(UID_PATH_2, O_RDONLY);
  if (fd < 0) {
    FACTORY_LOGE("%s: open uid failed[%d][%s][%d]\n");
    return;
  }
  char text[UID_READ_MAX + 1];
  ssize_t len = read(fd, text, UID_READ_MAX);
  close(fd);
  if (len <= 0) return;
  text[len] = '\0';
  char uid[UID_READ_MAX + 1];
  if (uid_parse(text, uid, sizeof uid) && starts_alnum(uid)) snprintf(dst, size, "%s", uid);
}

int test_phone_info_show() {
  ui_fill_locked();
  ui_show_title("> Phone Info Test");
  ui_set_color(CL_WHITE);
  unsigned char bt[6];
  unsigned char wifi[6];
  char bt_text[MAC_TEXT];
  char wifi_text[MAC_TEXT];
  generate_bt_mac(bt);
  generate_wifi_mac(wifi);
  snprintf(bt_text, sizeof bt_text, "%02x:%02x:%02x:%02x:%02x:%02x", bt[0], bt[1], bt[2], bt[3],
           bt[4], bt[5]);
  snprintf(wifi_text, sizeof wifi_text, "%02x:%02x:%02x:%02x:%02x:%02x", wifi[0], wifi[1],
           wifi[2], wifi[3], wifi[4], wifi[5]);
  read_phase_check();
  char sn1[PHASE_SN_MAX + 1];
  char sn2[PHASE_SN_MAX + 1];
  char uid[UID_READ_MAX + 1];
  getSn1(sn1, sizeof sn1);
  getSn2(sn2, sizeof sn2);
  getUid(uid, sizeof uid);
  char imei[2][CHNL_IMEI_SIZE];
  chnl_text_copy(imei1, imei[0], sizeof imei[0]);
  chnl_text_copy(imei2, imei[1], sizeof imei[1]);

  static char stations[PHASE_STATIONS_MAX][STATION_TEXT];
  info_entry list[16 + PHASE_STATIONS_MAX];
  int n = 0;
  list[n++] = {CL_WHITE, "SN:"};
  list[n++] = {strcmp(sn1, "Invalid sn1") == 0 ? CL_RED : CL_GREEN, sn1};
  list[n++] = {strcmp(sn2, "Invalid sn2") == 0 ? CL_RED : CL_GREEN, sn2};
  list[n++] = {CL_WHITE, "IMEI:"};
  list[n++] = {CL_GREEN, imei[0]};
  list[n++] = {CL_GREEN, imei[1]};
  list[n++] = {CL_WHITE, "Bluetooth Mac:"};
  list[n++] = {CL_GREEN, bt_text};
  list[n++] = {CL_WHITE, "WIFI Mac:"};
  list[n++] = (wifi[0] & 1) ? info_entry{CL_RED, "Invalid WIFI Mac"} : info_entry{CL_GREEN, wifi_text};
  list[n++] = {CL_WHITE, "Phasecheck Result:"};
  if (!phase_check.valid || phase_check.station_num == 0 || phase_check.station_count == 0 ||
      !starts_alnum(phase_check.station_name[0])) {
    list[n++] = {CL_RED, "NOT TEST"};
  } else {
    static const struct {
      int colour;
      const char* word;
    } kWords[] = {{CL_GREEN, "PASS"}, {CL_RED, "FAILED"}, {CL_WHITE, "NOT TEST"}};
    for (int i = 0; i < phase_check.station_count; ++i) {
      int result = phase_check_station_result(&phase_check, i);
      snprintf(stations[i], sizeof stations[i], "%s %s\n", phase_check.station_name[i],
               kWords[result].word);
      list[n++] = {kWords[result].colour, stations[i]};
    }
  }
  list[n++] = {CL_WHITE, "UID:"};
  list[n++] = {CL_GREEN, uid};
  const char* next = n >= page_rows() ? "Next" : nullptr;
  return show_paged_list(__func__, "> Phone Info Test", list, n, next, 0);
}
