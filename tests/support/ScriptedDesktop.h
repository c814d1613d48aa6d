#pragma once
// A desktop folder of the test's own, installed for the lifetime of the object: DesktopFolder()
// names it while it exists, and is empty once the test removes it.

#include <string>
#include <utility>

#include "platform/DesktopFolder.h"
#include "platform/Paths.h"

namespace tessaly::test {

class ScriptedDesktop {
public:
    explicit ScriptedDesktop(std::string folder) : folder_(std::move(folder)) {
        previous_ = platform::SetDesktopFolderHandler(
            [this] { return platform::DirectoryExists(folder_) ? folder_ : std::string(); });
    }
    ~ScriptedDesktop() { platform::SetDesktopFolderHandler(previous_); }
    ScriptedDesktop(const ScriptedDesktop&) = delete;
    ScriptedDesktop& operator=(const ScriptedDesktop&) = delete;

private:
    std::string folder_;
    platform::TDesktopFolderHandler previous_;
};

} // namespace tessaly::test
