/*
 * Implements the per-test temporary folder and its UTF-8 file helpers. The constructor creates a
 * folder with a random unused name under the system temp folder. The destructor restores owner
 * permissions and removes the whole tree. Root and File hand out paths as UTF-8 text, and
 * ReadBytes, WriteBytes and WriteText open files through FsPath, so non-ASCII names reach the file
 * system intact.
 */
#include "TempDir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tessaly::test {

TempDir::TempDir() {
    std::random_device seed;
    // The 64-bit generator is seeded from two random_device draws, one shifted into the high half
    // and one XORed in.
    std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so a collision just tries
    // another random name, up to 100 of them. The error_code form keeps failures from throwing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("tessaly-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back first, so a test that locked the folder does not stop
    // remove_all. Errors from both calls are ignored, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Root() const { return Utf8Path(path_); }

std::string TempDir::File(const std::string& name) const {
#ifdef _WIN32
    return Root() + "\\" + name;
#else
    return Root() + "/" + name;
#endif
}

// The bytes are copied into a u8string, so the path is read as UTF-8 and not in the ANSI code
// page.
std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<uint8_t> ReadBytes(const std::string& fileName) {
    std::ifstream in(FsPath(fileName), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + fileName);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    std::ofstream out(FsPath(fileName), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after the write, so a failed open and a failed write both throw with
    // the file name.
    if (!out) throw std::runtime_error("cannot write " + fileName);
}

void WriteText(const std::string& fileName, const std::string& text) {
    WriteBytes(fileName, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace tessaly::test
