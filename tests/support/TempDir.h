#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards.

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder's path as UTF-8 text, and a name inside it (joined by the system's delimiter).
    std::string Root() const;
    std::string File(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// A path given as UTF-8 text, for std::filesystem (which would read a plain std::string in the
// ANSI code page on Windows), and back.
std::filesystem::path FsPath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

std::vector<uint8_t> ReadBytes(const std::string& fileName);
void WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& fileName, const std::string& text);

} // namespace tessaly::test
