// The support table for tests that run the configuration and UI code without the
// menu framework, which owns the table in the program.
#include "menu.h"

support_pair case_support[CASE_SUPPORT_SIZE];
