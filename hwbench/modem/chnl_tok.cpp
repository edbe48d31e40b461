// Reply tokenizer: tokens are separated by commas; a token in double quotes
// keeps its commas and loses its quotes.
#include "modem/chnl_tok.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static void chnl_tok_skip_white(char** cur) {
  if (*cur == nullptr) return;
  while (**cur != '\0' && isspace(static_cast<unsigned char>(**cur))) (*cur)++;
}

static void chnl_tok_skip_past_comma(char** cur) {
  if (*cur == nullptr) return;
  while (**cur != '\0' && **cur != ',') (*cur)++;
  if (**cur == ',') (*cur)++;
}

// Cuts the next token out of the text; null when the text is used up.
static char* chnl_tok_next(char** cur) {
  chnl_tok_skip_white(cur);
  if (*cur == nullptr) return nullptr;
  if (**cur == '"') {
    (*cur)++;
    char* tok = strsep(cur, "\"");
    chnl_tok_skip_past_comma(cur);
    return tok;
  }
  return strsep(cur, ",");
}

int eng_tok_start(char** cur) {
  if (cur == nullptr || *cur == nullptr) return -1;
  char* colon = strchr(*cur, ':');
  if (colon == nullptr) return -1;
  *cur = colon + 1;
  return 0;
}

int eng_tok_nextline(char** cur) {
  if (cur == nullptr || *cur == nullptr) return -1;
  char* nl = strchr(*cur, '\n');
  if (nl == nullptr) return -1;
  *cur = nl + 1;
  return 0;
}

// The values a token may stand for: an int, or for the unsigned form a 32-bit
// unsigned value (hex masks such as FFFFFFFF), handed out in an int's bits.
static bool chnl_tok_in_range(long long value, bool is_unsigned) {
  if (is_unsigned) return value >= 0 && value <= static_cast<long long>(UINT32_MAX);
  return value >= INT_MIN && value <= INT_MAX;
}

int eng_tok_nextint_base(char** cur, int* out, int base, bool is_unsigned) {
  if (cur == nullptr || *cur == nullptr || out == nullptr) return -1;
  char* tok = chnl_tok_next(cur);
  if (tok == nullptr) return -1;
  char* end = nullptr;
  errno = 0;
  long long value = strtoll(tok, &end, base);
  // No digits, or a number its type cannot hold, is no reading.
  if (end == tok || errno == ERANGE || !chnl_tok_in_range(value, is_unsigned)) return -1;
  *out = static_cast<int>(static_cast<uint32_t>(value));
  return 0;
}

int eng_tok_nextint(char** cur, int* out) { return eng_tok_nextint_base(cur, out, 10, false); }
