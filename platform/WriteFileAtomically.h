#pragma once
#include "platform/ExclusiveFile.h"

#include <filesystem>
#include <string_view>

namespace spoolar {

// Replaces `target` with `content` so that a reader, or a crash at any moment, sees either the
// old file whole or the new one whole: a temporary beside it (same folder, so the rename stays
// on one file system), fsync, rename, fsync of the folder. A failed write (a full disk) leaves
// the old file as it was and no temporary behind. 0, or the errno of the step that failed.
// CacheOnly leaves out both fsyncs (see Durability).
int writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                        FileAccess access = FileAccess::AsReplaced,
                        Durability durability = Durability::Synced);

// Makes the entries of `folder` durable (a rename is on disk only once its folder is synced).
void syncFolder(const std::filesystem::path& folder);

} // namespace spoolar
