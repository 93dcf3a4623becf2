// Creating a file through the atomic writer that looks like another one.
#pragma once

#include "platform/os/files.h"

#include <expected>
#include <string>
#include <string_view>

namespace platform::os {

// atomic_replace for a target that must not exist (kind AlreadyExists when
// something is there by the final rename, which never replaces): the new file
// takes the mode, owner, group and extended attributes of the file `like`
// (links followed) in place of the usual ones of a new file.
std::expected<void, FileError> atomic_create_like(const std::string& target, std::string_view bytes,
                                                  const std::string& like, AtomicReplaceOptions options = {});

}  // namespace platform::os
