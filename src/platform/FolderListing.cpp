/*
 * Lists the names in one folder with attribute flags, leaving out "." and "..". ListFolder goes to
 * the handler installed with SetFolderListingHandler when there is one, and otherwise to
 * SystemListFolder. Both calls share that handler through one function-local static. On Windows
 * the flags come straight from the find data; on Linux, Attributes builds them with fstatat
 * relative to the open directory.
 */
#include "platform/FolderListing.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessaly::platform {

namespace {

TFolderListingHandler& Handler() {
    static TFolderListingHandler handler;
    return handler;
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

#ifndef _WIN32

uint32_t Attributes(int folder, const char* name) {
    struct stat entry;
    // An entry that vanished or cannot be examined is nothing a caller should use.
    if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return faSysFile;
    uint32_t attributes = 0;
    struct stat target = entry;
    bool dangling = false;
    // For a symlink the flags describe its target. A link whose target is missing keeps its own
    // stat, so it is flagged as neither folder nor system file.
    if (S_ISLNK(entry.st_mode)) {
        attributes |= faSymLink;
        dangling = ::fstatat(folder, name, &target, 0) != 0;
        if (dangling) target = entry;
    }
    if (S_ISDIR(target.st_mode)) {
        attributes |= faDirectory;
    } else if (!S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
        attributes |= faSysFile;
    }
    // A leading dot marks the entry hidden.
    if (name[0] == '.') attributes |= faHidden;
    // Read-only when the target has no write bit or the effective user may not write to it. This
    // is skipped for dangling links, since there is no target to test.
    if (!dangling && ((target.st_mode & 0222) == 0 || ::faccessat(folder, name, W_OK, AT_EACCESS) != 0))
        attributes |= faReadOnly;
    // faNormal is set only when no other flag applies, for example a writable regular file whose
    // name has no leading dot.
    if (attributes == 0) attributes = faNormal;
    return attributes;
}

#endif

} // namespace

std::vector<TFolderEntry> SystemListFolder(const std::string& folder) {
    std::vector<TFolderEntry> entries;
    // An empty folder name lists nothing rather than the current folder.
    if (folder.empty()) return entries;
#ifdef _WIN32
    std::wstring pattern = Widen(folder);
    // The pattern is the folder plus "*", adding a delimiter only when one is missing: "C:\data"
    // and "C:\data\" both give "C:\data\*".
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // A missing or unreadable folder gives an empty list, the same as an empty folder.
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        std::string name = Narrow(found.cFileName);
        if (!IsDotEntry(name)) entries.push_back({std::move(name), found.dwFileAttributes});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
#else
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return entries;
    const int descriptor = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (IsDotEntry(name)) continue;
        const uint32_t attributes = Attributes(descriptor, entry->d_name);
        entries.push_back({std::move(name), attributes});
    }
    ::closedir(listing);
#endif
    return entries;
}

std::vector<TFolderEntry> ListFolder(const std::string& folder) {
    const TFolderListingHandler& handler = Handler();
    return handler ? handler(folder) : SystemListFolder(folder);
}

TFolderListingHandler SetFolderListingHandler(TFolderListingHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

} // namespace tessaly::platform
