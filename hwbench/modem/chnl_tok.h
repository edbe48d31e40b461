// Tokenizer for modem reply lines such as "+CREG: 2,1" or "+EUICC: 0".
// Each call moves a cursor through the text in place (separators are cut out),
// and returns 0, or -1 when the expected part is not there.
#pragma once

// Moves the cursor past the first ':'.
int eng_tok_start(char** cur);
// Moves the cursor past the next newline.
int eng_tok_nextline(char** cur);
// Reads the next comma-separated token as a decimal int. A token without
// digits, or a number outside the int range, fails and leaves *out as it was.
int eng_tok_nextint(char** cur, int* out);
// Reads the next token as an integer in `base`: an int, or when `is_unsigned`
// a 32-bit unsigned value whose bits *out holds. Fails as eng_tok_nextint does,
// out of the range of its type.
int eng_tok_nextint_base(char** cur, int* out, int base, bool is_unsigned);
