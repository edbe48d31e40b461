// Reader of the board configuration: tab-separated case, sensor and key lines.
#include "config/parse_config.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/factory_log.h"

// Reads the board configuration into three tables that stay in memory for the rest of the program.
// parse_config takes the file piece by piece and chooses a parser by how the piece begins; the
// parsers walk its tab-separated fields with parse_string_ptr, which steps to the next field, and
// parse_string_get, which copies one out. A parser returns -1 for a missing field, which ends the
// reading, and 0 for a line it stores or ignores. Nothing here clears the tables, so a second
// parse_config call appends its keys behind the old ones.
char sensor_names[SENSOR_KINDS][SENSOR_NAME_SIZE];
key_info_t key_info[KEY_INFO_MAX];
int key_count;
support_pair case_support[CASE_SUPPORT_SIZE];

// Looks up by position, not by the stored id, so the line of case n must be the n-th case line,
// counted from 0.
uint8_t test_case_support(uint8_t id) {
  return id < CASE_SUPPORT_SIZE ? case_support[id].support : 0;
}

namespace {

// Lines are read in pieces of this many bytes; each piece is handled as a line.
const int kLinePiece = 255;
// The source line the open failure has always reported.
const int kOpenFailLine = 200;

// The index of a text here is its slot in sensor_names, so the order must follow the SENSOR_*
// enum.
const char* const kSensorKinds[SENSOR_KINDS] = {
    "Ts",       "Acc",       "Pxy",         "Lux",      "Hde",        "Hdk",
    "Gyroscope", "Magnetic", "Orientation", "Pressure", "Temperature"};

struct key_name_row {
  const char* name;
  const char* label;
};
// Row order must follow KEY_NUM_*, since get_key_Num returns the row index.
const key_name_row kKeyNames[] = {
    {"Power", "Power Key"},       {"VolumeDown", "Volumedown Key"},
    {"VolumeUp", "Volumeup Key"}, {"Camera", "Camera Key"},
    {"Home", "Homepage Key"},     {"Menu", "Menu Key"},
    {"Back", "Back Key"},
};
const int kKeyNameCount = sizeof(kKeyNames) / sizeof(kKeyNames[0]);

// The end of the field that `sep` ends; null when it is absent. The newline
// field also ends at the end of the text.
char* field_end(char* s, char sep) {
  // Without the newline exception, a last line that lacks its newline would count as malformed.
  char* end = strchr(s, sep);
  if (end == nullptr && sep == '\n') end = s + strlen(s);
  return end;
}

}  // namespace

char* parse_string_ptr(char* s, char sep) {
  char* p = strchr(s, sep);
  if (p == nullptr) {
    FACTORY_LOGD("%s: no separator in %s\n", s);
    return nullptr;
  }
  while (*p == sep) p++;
  return p;
}

// Returns the full length even when nothing was copied, so a caller must compare it with its room
// before using out. An empty field and an absent separator both give 0.
int parse_string_get(char* s, char sep, char* out, int out_size) {
  char* end = field_end(s, sep);
  if (end == nullptr) return 0;
  int len = static_cast<int>(end - s);
  if (len < out_size) {
    memcpy(out, s, len);
    out[len] = '\0';
  }
  return len;
}

int parse_string(char* s, char sep, int* out) {
  char number[CONFIG_NUMBER_MAX + 1];
  int len = parse_string_get(s, sep, number, sizeof(number));
  // A field of 11 bytes leaves *out as it was and returns 11, which callers reject by the same
  // limit.
  if (len > 0 && len <= CONFIG_NUMBER_MAX) *out = atoi(number);
  return len;
}

int get_sensor_Num(const char* text) {
  for (int kind = 0; kind < SENSOR_KINDS; kind++) {
    if (strcmp(text, kSensorKinds[kind]) == 0) return kind;
  }
  return -1;
}

int get_key_Num(const char* text) {
  for (int num = 0; num < kKeyNameCount; num++) {
    if (strcmp(text, kKeyNames[num].name) == 0) return num;
  }
  return -1;
}

bool config_has_menu_key(void) {
  for (int i = 0; i < key_count; i++) {
    if (get_key_Num(key_info[i].key_name) == KEY_NUM_MENU) return true;
  }
  return false;
}

int parse_case_entries(char* line, int* id, int* support) {
  int len = parse_string(line, '\t', id);
  if (len <= 0 || len > CONFIG_NUMBER_MAX) return -1;
  // Cannot be null here: the id was read up to a tab, so the line holds one.
  char* p = parse_string_ptr(line, '\t');
  len = parse_string(p, '\t', support);
  if (len <= 0 || len > CONFIG_NUMBER_MAX) return -1;
  return 0;
}

int parse_sensor_entries(char* line) {
  char kind[SENSOR_NAME_SIZE];
  char name[SENSOR_NAME_SIZE];
  char* p = parse_string_ptr(line, '\t');
  if (p == nullptr) return -1;
  int kind_len = parse_string_get(p, '\t', kind, sizeof(kind));
  if (kind_len <= 0) return -1;
  p = parse_string_ptr(p, '\t');
  int name_len = parse_string_get(p, '\n', name, sizeof(name));
  if (name_len <= 0) return -1;
  // Checked after both fields are known to exist, so a long field only loses its own line, while a
  // missing one ends the reading.
  if (kind_len >= SENSOR_NAME_SIZE || name_len >= SENSOR_NAME_SIZE) {
    FACTORY_LOGD("%s: sensor field too long, line ignored = %s\n", line);
    return 0;
  }
  FACTORY_LOGD("%s: sensor type = %s; sensor name = %s\n", kind, name);
  int num = get_sensor_Num(kind);
  if (num < 0) return 0;
  // The extra byte is the terminator; the check above left room for it.
  memcpy(sensor_names[num], name, name_len + 1);
  FACTORY_LOGD("%s: type:%d, :%s\n", num, sensor_names[num]);
  return 0;
}

int parse_key_entries(char* line) {
  char name[KEY_TEXT_SIZE];
  int code = 0;
  char* p = parse_string_ptr(line, '\t');
  if (p == nullptr) return -1;
  int name_len = parse_string_get(p, '\t', name, sizeof(name));
  if (name_len <= 0) return -1;
  p = parse_string_ptr(p, '\t');
  int code_len = parse_string(p, '\n', &code);
  if (code_len <= 0 || code_len > CONFIG_NUMBER_MAX) return -1;
  if (name_len >= KEY_TEXT_SIZE) {
    FACTORY_LOGD("%s: key name too long, line ignored = %s\n", line);
    return 0;
  }
  if (key_count >= KEY_INFO_MAX) {
    FACTORY_LOGD("%s: key table full, key %s ignored\n", name);
    return 0;
  }
  key_info_t* key = &key_info[key_count];
  // Leaves key_done at 0 and the label empty, which is how a key with an unknown name stays.
  memset(key, 0, sizeof(*key));
  key->key_code = code;
  memcpy(key->key_name, name, name_len + 1);
  int num = get_key_Num(name);
  if (num < 0) {
    FACTORY_LOGD("%s: invalid key\n");
  } else {
    snprintf(key->key_label, sizeof(key->key_label), "%s", kKeyNames[num].label);
  }
  FACTORY_LOGD("%s: key_info[%d].key:%s,key_info[%d].key:%d\n", key_count, key->key_name,
            key_count, key->key_code);
  // Raised only once the entry is complete, so the ignored lines above use up no slot.
  key_count++;
  return 0;
}

int parse_config(void) {
  FILE* fp = fopen(PCBA_CONF_PATH, "r");
  if (fp == nullptr) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, FACTORY_LOG_TAG,
                        "%s: mmitest open %s failed! %d IN[%d][%s][%d]\n", __func__,
                        PCBA_CONF_PATH, kOpenFailLine, err, strerror(err), kOpenFailLine);
    return -1;
  }
  char buffer[kLinePiece + 1];
  int cases = 0;
  // fgets returns at most 255 bytes, so a 300-byte comment line gives one piece starting with '#',
  // which is skipped, and a 45-byte rest that is judged as a line of its own.
  while (fgets(buffer, sizeof(buffer), fp) != nullptr) {
    int ret = 0;
    if (buffer[0] == '#') continue;
    // The cast matters because isdigit is undefined for negative char values.
    if (isdigit(static_cast<unsigned char>(buffer[0]))) {
      int id = 0, support = 0;
      ret = parse_case_entries(buffer, &id, &support);
      if (ret == 0 && cases >= CASE_SUPPORT_SIZE) {
        FACTORY_LOGD("%s: more than %d case lines, line ignored = %s\n", CASE_SUPPORT_SIZE,
                  buffer);
      } else if (ret == 0) {
        case_support[cases].id = static_cast<uint8_t>(id);
        case_support[cases].support = static_cast<uint8_t>(support);
        cases++;
      }
    } else if (strncmp(buffer, "sensor", strlen("sensor")) == 0) {
      ret = parse_sensor_entries(buffer);
    } else if (strncmp(buffer, "key", strlen("key")) == 0) {
      ret = parse_key_entries(buffer);
    } else {
      FACTORY_LOGD("%s: can't check line = %s\n", buffer);
    }
    // Unknown lines leave ret at 0 and so never end the reading.
    if (ret < 0) {
      FACTORY_LOGD("%s: mmitest parse %s,buffer=%s return %d.  reload\n", PCBA_CONF_PATH, buffer,
                ret);
      fclose(fp);
      return -1;
    }
  }
  fclose(fp);
  if (cases < CASE_SUPPORT_SIZE) {
    FACTORY_LOGD("%s: %d case lines, the other cases are not supported\n", cases);
  }
  return 0;
}
