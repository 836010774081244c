#pragma once
#include <filesystem>

namespace spoolar {

// Renames `from` to `to` without ever replacing an entry that exists under the new name
// (a file a producer wrote meanwhile always wins). 0, or the errno of the failure (EEXIST
// when the name is taken).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace spoolar
