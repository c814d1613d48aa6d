// The promises of the platform layer that only Windows can keep for real: its registry, its
// desktop folder, version resources, file attributes, sharing and replacing files, the command
// line and the console.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>

#include "RunningUnderWine.h"
#include "TempDir.h"
#include "core/Exception.h"
#include "core/MappedFile.h"
#include "core/Stream.h"
#include "core/WindowsApi.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DesktopFolder.h"
#include "platform/FileVersion.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

using namespace tessaly;
using namespace tessaly::platform;

namespace {

// A key of the current user's hive made for one test and deleted with everything in it after.
class TestKey {
public:
    // Opens the key, or creates it if absent, with full access. On failure key_ stays null, which
    // Created reports.
    explicit TestKey(const std::string& path) : path_(Widen(path)) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    // Deletes the whole subtree, values included, even when the handle was never opened.
    ~TestKey() {
        if (key_) ::RegCloseKey(key_);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    // The stored size counts the wide terminator: "ab" gives (2+1)*2 = 6 bytes. The type parameter
    // lets the same text be stored as REG_EXPAND_SZ.
    void Set(const std::string& name, const std::string& text, DWORD type = REG_SZ) {
        const std::wstring value = Widen(text);
        ::RegSetValueExW(key_, Widen(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Stores a 4-byte REG_DWORD, which is not text to ReadString.
    void SetNumber(const std::string& name, DWORD number) {
        ::RegSetValueExW(key_, Widen(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    bool Created() const { return key_ != nullptr; }

private:
    std::wstring path_;
    // Null until RegCreateKeyExW succeeds; the destructor and Created both test it.
    HKEY key_ = nullptr;
};

// Returns INVALID_FILE_ATTRIBUTES when the file cannot be queried, so the hidden-bit test below
// also needs the file to exist.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(Widen(path).c_str()); }

} // namespace

TEST(WindowsRegistry, ReadsTextValuesOfExistingKeysOnly) {
    const std::string path = "Software\\Tessaly测试\\开票软件";
    TestKey key(path);
    ASSERT_TRUE(key.Created());
    key.Set("DisplayIcon", "C:\\开票软件\\KPKaiPiao.exe");
    key.Set("Expand", "%SystemRoot%\\x", REG_EXPAND_SZ);
    key.SetNumber("Number", 7);

    TRegistry registry;   // the current user's hive
    // The leading backslash gives the path from the root of the chosen hive.
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\" + path));
    EXPECT_TRUE(registry.ValueExists("DisplayIcon"));
    EXPECT_EQ(registry.ReadString("DisplayIcon"), "C:\\开票软件\\KPKaiPiao.exe");
    EXPECT_EQ(registry.ReadString("Expand"), "%SystemRoot%\\x");   // read as it stands
    EXPECT_TRUE(registry.ValueExists("Number"));
    // The value exists but is a number, so ValueExists is true while ReadString gives "".
    EXPECT_EQ(registry.ReadString("Number"), "");                // not text
    EXPECT_FALSE(registry.ValueExists("Missing"));
    EXPECT_EQ(registry.ReadString("Missing"), "");

    EXPECT_FALSE(registry.OpenKeyReadOnly(path + "\\Missing"));
    HKEY probe = nullptr;   // opening for reading created nothing
    // Opening for reading must not create the missing key as a side effect.
    EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, Widen(path + "\\Missing").c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS);
    registry.RootKey = TRegistryRoot::LocalMachine;
    // The key exists only under the current user, so switching RootKey makes the same path fail.
    EXPECT_FALSE(registry.OpenKeyReadOnly(path));   // the other hive
}

TEST(WindowsDesktop, IsTheShellsDesktopFolder) {
    wchar_t path[MAX_PATH] = {};
    // The expected value comes straight from the shell.
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    const std::string expected = Narrow(path);
    // The shell can name a folder that is absent in this session, so the test is skipped rather
    // than failed.
    if (!DirectoryExists(expected)) GTEST_SKIP() << "this session has no desktop folder";
    EXPECT_EQ(DesktopFolder(), expected);
    // The result carries no trailing separator.
    EXPECT_NE(DesktopFolder().back(), '\\');
}

TEST(WindowsFileVersion, ReadsTheVersionResource) {
    test::TempDir dir;
    test::WriteText(dir.File("not an executable.exe"), "MZ but nothing more");
    // A file that is not a real executable gives "" (no version), while a missing file gives "-1".
    EXPECT_EQ(GetFileVersionText(dir.File("not an executable.exe")), "");
    EXPECT_EQ(GetFileVersionText(dir.File("missing.exe")), "-1");
    // A copy of this program under a Chinese name still carries 1.1.9.0.
    const std::string copy = dir.File("测试程序.exe");
    // The last argument makes the copy fail instead of overwriting an existing file.
    ASSERT_TRUE(::CopyFileW(Widen(ExecutableFile()).c_str(), Widen(copy).c_str(), TRUE));
    EXPECT_EQ(GetFileVersionText(copy), "1.1.9.0");
    // A system library has a version of its own.
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    // kernel32.dll is taken from the system folder, which every Windows installation has.
    const std::string kernel = Narrow(system) + "\\kernel32.dll";
    const std::string version = GetFileVersionText(kernel);
    EXPECT_FALSE(version.empty());
    EXPECT_NE(version, "-1");
}

TEST(WindowsFolderListing, EntriesWithTheirRealAttributes) {
    test::TempDir dir;
    const std::string root = dir.File("安装");
    ASSERT_TRUE(::CreateDirectoryW(Widen(root).c_str(), nullptr));
    // Each entry pairs a name with the attributes set on it afterwards; a set value of 0 leaves
    // the defaults.
    const struct {
        const char* name;
        bool folder;
        DWORD set;
    } entries[] = {
        {"纳税人", true, 0},
        {"hidden", true, FILE_ATTRIBUTE_HIDDEN},
        {"readonly", true, FILE_ATTRIBUTE_READONLY},
        {"system", true, FILE_ATTRIBUTE_SYSTEM},
        {"file.xml", false, FILE_ATTRIBUTE_ARCHIVE},
        {"locked.xml", false, FILE_ATTRIBUTE_READONLY},
    };
    for (const auto& e : entries) {
        const std::string path = root + "\\" + e.name;
        if (e.folder) {
            ASSERT_TRUE(::CreateDirectoryW(Widen(path).c_str(), nullptr));
        } else {
            test::WriteText(path, "x");
        }
        if (e.set) {
            ASSERT_TRUE(::SetFileAttributesW(Widen(path).c_str(), e.set));
        }
    }
    std::vector<TFolderEntry> listed = SystemListFolder(root);
    // Entries are sorted by name so that each can be checked no matter what order the listing
    // returns.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    // The count equals the six entries, so "." and ".." are not listed.
    ASSERT_EQ(listed.size(), std::size(entries));
    for (const TFolderEntry& entry : listed) {
        if (entry.Name == "纳税人") {
            EXPECT_EQ(entry.Attributes, faDirectory);
        } else if (entry.Name == "hidden") {
            EXPECT_EQ(entry.Attributes, faDirectory | faHidden);
        } else if (entry.Name == "readonly") {
            // Wine's folder search leaves out the read-only attribute of a folder.
            EXPECT_EQ(entry.Attributes, faDirectory | (test::RunningUnderWine() ? 0u : faReadOnly));
        } else if (entry.Name == "system") {
            EXPECT_EQ(entry.Attributes, faDirectory | faSysFile);
        } else if (entry.Name == "file.xml") {
            EXPECT_EQ(entry.Attributes, faArchive);
        } else if (entry.Name == "locked.xml") {
            // Whether the archive bit is present is not checked, only that read-only is the one
            // other bit.
            EXPECT_EQ(entry.Attributes & ~faArchive, faReadOnly);
        }
    }
    // A trailing separator on the folder lists the same entries.
    EXPECT_EQ(SystemListFolder(root + "\\").size(), std::size(entries));
    // A missing folder gives an empty list rather than an exception.
    EXPECT_TRUE(SystemListFolder(root + "\\missing").empty());
    // Clears every attribute before the temporary folder is removed, since read-only entries
    // resist deletion.
    for (const auto& e : entries) ::SetFileAttributesW(Widen(root + "\\" + e.name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, AWorkbookOpenInAnotherProgramCanStillBeRead) {
    test::TempDir dir;
    const std::string file = dir.File("销货清单.xlsx");
    test::WriteText(file, "PK workbook");
    // As Excel holds a workbook it has open: reading and writing, shared for reading only.
    const HANDLE excel = ::CreateFileW(Widen(file).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any further open must now request read access only and allow writers, or Windows refuses it
    // with a sharing violation.
    ASSERT_NE(excel, INVALID_HANDLE_VALUE);
    TFileStream stream(file);
    // "PK workbook" is 11 bytes.
    EXPECT_EQ(stream.Size(), 11);
    // Mapping the file must also succeed while the other handle is open.
    const TMappedFile mapped(file);
    EXPECT_EQ(mapped.Bytes().size(), 11u);
    EXPECT_EQ(mapped.Bytes()[0], 'P');
    ::CloseHandle(excel);

    try {
        TFileStream folder(dir.Root());
        FAIL();
    } catch (const EFOpenError& e) {
        // Opening a folder throws EFOpenError whose message carries the reason text "Is a
        // directory".
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
    }
    try {
        TFileStream missing(dir.File("无.xlsx"));
        FAIL();
    } catch (const EFOpenError& e) {
        // The full message is checked: the path in quotes, then the reason.
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.File("无.xlsx") + "\". No such file or directory");
    }
}

TEST(WindowsAtomicFile, KeepsTheAttributesOfAReplacedFileAndRefusesReadOnlyOnes) {
    test::TempDir dir;
    const std::string file = dir.File("开票.xml");
    WriteFileAtomically(file, "first");
    ASSERT_TRUE(::SetFileAttributesW(Widen(file).c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Replacing a hidden file succeeds and leaves it hidden.
    WriteFileAtomically(file, "second");
    EXPECT_EQ(test::ReadBytes(file), (std::vector<uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_TRUE(Attributes(file) & FILE_ATTRIBUTE_HIDDEN);

    ASSERT_TRUE(::SetFileAttributesW(Widen(file).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        WriteFileAtomically(file, "third");
        ADD_FAILURE();
    } catch (const Exception& e) {
        // A read-only target is refused with this exact message, not replaced.
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + file + "\". Permission denied");
    }
    ::SetFileAttributesW(Widen(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The refused write left the old content in place.
    EXPECT_EQ(test::ReadBytes(file), (std::vector<uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
    // The only entry left in the folder is the target itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);   // no temporary file left
}

TEST(WindowsCodePage, TheSystemCodePageIsTheAnsiOne) {
    // AnsiCodePage must report the same code page as the system.
    EXPECT_EQ(AnsiCodePage(), ::GetACP());
    EXPECT_TRUE(IsCodePageSupported(936));
    EXPECT_EQ(DecodeCodePage(936, "\x81\x20" "a"), u"\uFFFD a");   // a lead byte without its trail
    if (IsCodePageSupported(54936)) {   // Windows has GB18030; Wine 8 has not
        std::string out;
        EXPECT_TRUE(EncodeCodePage(54936, u"\U0001F600", out));   // it holds every character
        // The character outside the BMP takes 4 bytes, and decoding them gives it back.
        EXPECT_EQ(out.size(), 4u);
        EXPECT_EQ(DecodeCodePage(54936, out), u"\U0001F600");
    }
}
