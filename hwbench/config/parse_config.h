// The board configuration of hwbench, read once at start from /vendor/etc/PCBA.conf:
// which cases the phone supports (case_support), the device name of each
// sensor kind (sensor_names) and the keys of the phone (key_info).
#pragma once

#include <stdint.h>

#define PCBA_CONF_PATH "/vendor/etc/PCBA.conf"

// Support table: pair n holds {case id, support byte} of the n-th case line of
// the configuration file (parse_config fills it); 0 means not supported.
#define CASE_SUPPORT_SIZE 64
struct support_pair {
  uint8_t id;
  uint8_t support;
};
extern support_pair case_support[CASE_SUPPORT_SIZE];
// The support byte of case `id`; 0 for an id past the table.
uint8_t test_case_support(uint8_t id);

// Sensor kinds: slots of sensor_names. Slots 4 and 5 name the input devices of
// headset insertion and of the headset key.
enum {
  SENSOR_TS = 0,
  SENSOR_ACC = 1,
  SENSOR_PXY = 2,
  SENSOR_LUX = 3,
  SENSOR_HDE = 4,
  SENSOR_HDK = 5,
  SENSOR_GYROSCOPE = 6,
  SENSOR_MAGNETIC = 7,
  SENSOR_ORIENTATION = 8,
  SENSOR_PRESSURE = 9,
  SENSOR_TEMPERATURE = 10,
  SENSOR_KINDS = 11,
};
#define SENSOR_NAME_SIZE 64
extern char sensor_names[SENSOR_KINDS][SENSOR_NAME_SIZE];

// Key names of the configuration (get_key_Num).
enum {
  KEY_NUM_POWER = 0,
  KEY_NUM_VOLUMEDOWN = 1,
  KEY_NUM_VOLUMEUP = 2,
  KEY_NUM_CAMERA = 3,
  KEY_NUM_HOME = 4,
  KEY_NUM_MENU = 5,
  KEY_NUM_BACK = 6,
};

// One key of the phone, in file order. key_done is set by the key test.
#define KEY_TEXT_SIZE 64
#define KEY_INFO_MAX 32
struct key_info_t {
  int key_code;
  int key_done;
  char key_name[KEY_TEXT_SIZE];
  char key_label[KEY_TEXT_SIZE];
};
extern key_info_t key_info[KEY_INFO_MAX];
extern int key_count;

// Reads the configuration file: 0 after the whole file, -1 when it cannot be
// opened or a line is malformed (what was stored before that line stays).
int parse_config(void);

// One line each: 0, or -1 when a field is missing.
int parse_case_entries(char* line, int* id, int* support);
int parse_sensor_entries(char* line);
int parse_key_entries(char* line);
// The kind number of a sensor kind text, or -1.
int get_sensor_Num(const char* text);
// The KEY_NUM_* of a key name, or -1.
int get_key_Num(const char* text);
// Whether the configuration names a "Menu" key (the board's virtual keys are on).
bool config_has_menu_key(void);

// Field helpers. A field ends at its separator; a field ending at the newline
// also ends at the end of the text (a last line without newline). The two that
// read a field return its length, 0 when `sep` is absent, and store nothing when
// the field is longer than its room.
// The position behind the first run of `sep`, or null when `sep` is absent.
char* parse_string_ptr(char* s, char sep);
// Copies the text before `sep` into out (out_size bytes with the terminator).
int parse_string_get(char* s, char sep, char* out, int out_size);
// Converts the decimal text before `sep` (at most CONFIG_NUMBER_MAX bytes) into *out.
#define CONFIG_NUMBER_MAX 10
int parse_string(char* s, char sep, int* out);
