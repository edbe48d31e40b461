# cmake -DZONE_NAME=<name> -DZONE_FILE=<TZif file> -DOUTPUT=<.cc> -P embed_zone_data.cmake
#
# Writes the critical zone's TZif data as a C++ array, after checking that the
# file is TZif data of version 2 or later.
file(READ "${ZONE_FILE}" bytes HEX)
string(SUBSTRING "${bytes}" 0 10 magic)
# "TZif" followed by the version byte '2' or '3'.
if(NOT magic MATCHES "^545a6966(32|33)$")
  message(FATAL_ERROR "${ZONE_FILE} is not TZif data of version 2 or later")
endif()
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${bytes}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " body "${body}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${ZONE_FILE} at build time; do not edit.
#include \"base/time/critical_zone_data.h\"

namespace base {

const char kCriticalZoneName[] = \"${ZONE_NAME}\";
const char kCriticalZoneData[] = {
    ${body}
};
const size_t kCriticalZoneDataSize = ${size};

}  // namespace base
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
