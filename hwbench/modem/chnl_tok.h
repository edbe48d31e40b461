// Tokenizer for modem reply lines such as "+CREG: 2,1" or "+EUICC: 0".
// Each call moves a cursor through the text in place (separators are cut out),
// and returns 0, or -1 when the expected part is not there.
#pragma once

// Moves the cursor past the first ':'.
int eng_tok_start(char** cur);
// Moves the cursor past the next newline.
int eng_tok_nextline(char** cur);
// Reads the next comma-separated token as a decimal integer.
int eng_tok_nextint(char** cur, int* out);
// Reads the next token as an integer in `base`, unsigned when `is_unsigned`.
int eng_tok_nextint_base(char** cur, int* out, int base, bool is_unsigned);
