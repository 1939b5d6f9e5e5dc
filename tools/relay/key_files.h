// The relay's two access keys, each in a file only the user can read: the assistant's key and the
// studio's key. A key file is made once, atomically and without following links; an existing one that
// others could read, or that is not a plain file of this user, is refused rather than used.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace reelwick::relay {

// A key file the relay must not use, with a sentence that says what to do about it.
struct KeyFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key in `file`, made (64 hexadecimal characters from a secure source) when there is none yet.
// A missing folder is made readable by the user alone. Throws KeyFileError.
std::string loadOrMakeKey(const std::filesystem::path& file);

} // namespace reelwick::relay
