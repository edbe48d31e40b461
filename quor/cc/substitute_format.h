// Expansion of the SUBSTITUTE operator's format: "$0" to "$9" stand for the
// arguments and "$$" for one dollar sign; every other character is copied.
// The format comes from the program, so it is scanned here rather than handed
// to a formatting library.
#ifndef QUOR_CC_SUBSTITUTE_FORMAT_H_
#define QUOR_CC_SUBSTITUTE_FORMAT_H_

#include <string>
#include <string_view>
#include <vector>

#include "quor/cc/engine_fault.h"

namespace vantra::quor {

// Writes the expanded format to `result`. Only one digit follows a '$', so
// "$12" is argument 1 followed by '2'. A '$' at the end, before anything but a
// digit or '$', or before the digit of a missing argument fails.
MaybeFault ExpandSubstitute(std::string_view format, const std::vector<std::string>& arguments,
                            std::string* result);

}  // namespace vantra::quor

#endif  // QUOR_CC_SUBSTITUTE_FORMAT_H_
