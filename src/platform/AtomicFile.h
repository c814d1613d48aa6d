#pragma once
// Replacing a file so that a crash, a full disk or a refused write never leaves a truncated or
// half-written file behind: the bytes go to a temporary file in the target's folder, which
// replaces the target only when everything was written and flushed to the disk (Linux: rename;
// Windows: ReplaceFileW over an existing file, MoveFileExW with write-through otherwise).

#include <span>
#include <string>
#include <string_view>

namespace tessaly::platform {

// Writes `bytes` as the new content of `path`. A new file gets the usual permissions (Linux:
// 0666 less the umask), a replaced one keeps its own (Windows: its attributes and security; a
// read-only file is not replaced). Failure: EFCreateError "Cannot create file "%s". %s"; the
// target is then untouched and no temporary file remains.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same for a file given in pieces, written one after another.
void WriteFileAtomically(const std::string& path, std::span<const std::string> pieces);

} // namespace tessaly::platform
