// Files on the removable storage (/storage/...): plain files in the root, written
// and read back for real, with the faults of a worn or badly seated card from
// phone.conf: storage.short_write = 1 stores only half of each write (and says
// so), storage.corrupt_read = 1 returns each read with its first byte inverted.
// Opening may create the file, as on the card. The block devices, their sysfs
// size files and the mount points are plain files and folders of the root.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

int OpenStorageFile(std::string_view program_path, const std::string& host_path, int flags,
                    mode_t mode);

}  // namespace host
