/*
 * Exercises the platform layer through its public calls: version stamps of executables, the
 * desktop folder, path helpers, atomic file replacement and opening a file with the desktop's
 * handler. On non-Windows builds, small helpers assemble ELF64 images byte by byte, so that the
 * version reader can be fed stamped, foreign and corrupt files. Some tests point HOME,
 * XDG_CONFIG_HOME or PATH at a temporary folder and put the saved values back at the end. Handler
 * tests install a lambda and then reinstall the previous handler it returned, so later tests see
 * the system behaviour again.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "RefusedWrite.h"
#include "TempDir.h"
#include "core/Exception.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopFolder.h"
#include "platform/FileVersion.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"

using namespace tessaly;
using namespace tessaly::platform;

#ifndef _WIN32

namespace {

// Writes v little-endian at offset at, growing the buffer first when it is too short. Appending at
// b.size() is therefore allowed, and ElfWithNote relies on this for the descriptor words.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Unlike Put32, this never resizes, so the two bytes must already lie inside the buffer.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The low 32 bits go first, which keeps the whole value little-endian.
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// A minimal little-endian ELF64 file with one note segment holding one note.
std::vector<uint8_t> ElfWithNote(const char* name, uint32_t type, std::vector<uint32_t> desc,
                                 uint64_t segmentSize = 0) {
    // The 64-byte ELF64 file header is followed directly by one 56-byte program header; the note
    // starts right after both, at offset 120.
    std::vector<uint8_t> b(64 + 56, 0);
    std::memcpy(b.data(), "\x7f" "ELF", 4);
    b[4] = 2;   // 64-bit
    b[5] = 1;   // little-endian
    b[6] = 1;
    // In ELF64 terms: e_phoff at offset 32, e_phentsize at 54 and e_phnum at 56.
    Put64(b, 32, 64);    // program headers right after the header
    Put16(b, 54, 56);
    Put16(b, 56, 1);
    const size_t note = b.size();
    const uint32_t nameSize = static_cast<uint32_t>(std::strlen(name) + 1);
    Put32(b, note, nameSize);
    Put32(b, note + 4, static_cast<uint32_t>(desc.size() * 4));
    Put32(b, note + 8, type);
    // The name is padded to a multiple of 4. "Tessaly" takes 8 bytes with its terminator, so
    // (8+3)&~3 gives 8, and the descriptor starts at 120+12+8 = 140.
    b.resize(note + 12 + ((nameSize + 3) & ~3u), 0);
    std::memcpy(b.data() + note + 12, name, nameSize);
    for (uint32_t word : desc) Put32(b, b.size(), word);
    Put32(b, 64, 4);   // PT_NOTE
    Put64(b, 64 + 8, note);
    // p_filesz defaults to the real note length; a nonzero segmentSize lets a case claim more
    // bytes than the file holds.
    Put64(b, 64 + 32, segmentSize ? segmentSize : b.size() - note);
    return b;
}

} // namespace

#endif

// ExecutableFile() is the running test binary, so this checks the stamp linked into it.
TEST(FileVersion, TheProgramsCarryTheProjectVersion) {
    // The test program links the stamp, as the shipped programs do.
    EXPECT_EQ(GetFileVersionText(ExecutableFile()), "1.1.9.0");
}

#ifndef _WIN32

TEST(FileVersion, ReadsTheStampOfAnElfFile) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // Each descriptor word carries two parts, high half first: (2<<16)|10 reads as 2.10 and
    // (300<<16)|4 as 300.4. A readable file without a matching stamp yields "", while a damaged
    // stamp or an unreadable file yields "-1".
    const Case cases[] = {
        {"stamp", ElfWithNote("Tessaly", 1, {(2u << 16) | 10, (300u << 16) | 4}), "2.10.300.4"},
        {"other note", ElfWithNote("GNU", 1, {1, 2}), ""},
        {"other type", ElfWithNote("Tessaly", 3, {1, 2}), ""},
        {"no elf", std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n'}, ""},
        {"empty", std::vector<uint8_t>{}, ""},
        {"segment past the end", ElfWithNote("Tessaly", 1, {1, 2}, 4096), "-1"},
        {"short descriptor", ElfWithNote("Tessaly", 1, {1}), "-1"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File(c.what);
        test::WriteBytes(file, c.bytes);
        EXPECT_EQ(GetFileVersionText(file), c.text) << c.what;
    }
    std::vector<uint8_t> truncated = ElfWithNote("Tessaly", 1, {1, 2});
    // The program header occupies bytes 64 to 119, so 70 bytes leave it incomplete.
    truncated.resize(70);   // the program header is cut
    test::WriteBytes(dir.File("truncated"), truncated);
    EXPECT_EQ(GetFileVersionText(dir.File("truncated")), "-1");
    EXPECT_EQ(GetFileVersionText(dir.File("missing")), "-1");
}

TEST(DesktopFolder, FollowsTheXdgUserDirs) {
    test::TempDir dir;
    // getenv may return null; an empty saved value still restores HOME as set-but-empty.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string home = dir.File("home");
    std::filesystem::create_directories(home + "/.config");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(DesktopFolder(), "");   // $HOME/Desktop does not exist
    std::filesystem::create_directory(home + "/Desktop");
    EXPECT_EQ(DesktopFolder(), home + "/Desktop");

    std::filesystem::create_directory(home + "/桌面 x");
    // The entry uses $HOME, an escaped space and a trailing slash; the expected result has the
    // variable replaced, the backslash removed and the slash dropped.
    test::WriteText(home + "/.config/user-dirs.dirs",
                    "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/桌面\\ x/\"\n");
    EXPECT_EQ(DesktopFolder(), home + "/桌面 x");

    const std::string config = dir.File("config");
    std::filesystem::create_directory(config);
    // An absolute path with no $HOME, read from XDG_CONFIG_HOME instead of $HOME/.config.
    test::WriteText(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + dir.File("elsewhere") + "\"\n");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Although $HOME/Desktop exists, a named folder that is missing gives "" rather than a
    // fallback.
    EXPECT_EQ(DesktopFolder(), "");   // named, but missing
    std::filesystem::create_directory(dir.File("elsewhere"));
    EXPECT_EQ(DesktopFolder(), dir.File("elsewhere"));

    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", savedHome.c_str(), 1);
}

// Written piece by piece: the target changes only at the commit; without one, and after a
// failure, no temporary file is left.
TEST(AtomicFile, PiecesReplaceTheFileOnlyAtTheCommit) {
    test::TempDir dir;
    const std::string file = dir.File("out.xml");
    const auto content = [&] {
        const std::vector<uint8_t> bytes = test::ReadBytes(file);
        return std::string(bytes.begin(), bytes.end());
    };
    WriteFileAtomically(file, "old");
    {
        // Writes before the commit must not touch the target; destroying the writer uncommitted
        // discards them.
        TAtomicFileWriter writer(file);
        writer.Write("new ");
        EXPECT_EQ(content(), "old");
    }   // no commit
    EXPECT_EQ(content(), "old");
    {
        TAtomicFileWriter writer(file);
        writer.Write("new ");
        writer.Write("content");
        writer.Commit();
    }
    EXPECT_EQ(content(), "new content");
    {
        // Construction and Write succeed for a folder that does not exist; only Commit throws.
        TAtomicFileWriter writer(dir.File("missing/out.xml"));   // the failure waits for the commit
        writer.Write("x");
        EXPECT_THROW(writer.Commit(), Exception);
    }
    // Only out.xml remains, so neither the abandoned writer nor the failed one left a temporary
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AtomicFile, NewFilesGetTheUsualPermissionsReplacedOnesKeepTheirs) {
    test::TempDir dir;
    const std::string file = dir.File("out.xml");
    WriteFileAtomically(file, "first");
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // umask can only be read by setting it, so it is set to 0 and then restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022, for example, a new file must get 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    ::chmod(file.c_str(), 0640);
    // Replacing a file that is 0640 must keep 0640 rather than apply the umask default again.
    WriteFileAtomically(file, "second");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}


#endif

TEST(DesktopFolder, AHandlerReplacesTheSystemsFolder) {
    // Returns the handler that was installed before, which is put back below.
    const TDesktopFolderHandler previous = SetDesktopFolderHandler([] { return std::string("X:\\桌面"); });
    EXPECT_EQ(DesktopFolder(), "X:\\桌面");
    SetDesktopFolderHandler(previous);
    EXPECT_NE(DesktopFolder(), "X:\\桌面");
}

TEST(Paths, FolderNameAndExtension) {
    EXPECT_EQ(ExtractFilePath("/a/b/清单.xlsx"), "/a/b/");
    EXPECT_EQ(ExtractFilePath("清单.xlsx"), "");
    EXPECT_EQ(ExtractFileName("/a/b/清单.xlsx"), "清单.xlsx");
    EXPECT_EQ(ChangeFileExt("/a/b/清单.xlsx", ".xml"), "/a/b/清单.xml");
    // The dot in the folder name is not taken as an extension, so the new extension is appended.
    EXPECT_EQ(ChangeFileExt("/a.d/tessaly", ".ini"), "/a.d/tessaly.ini");
    // Only the last extension is replaced.
    EXPECT_EQ(ChangeFileExt("x.tar.gz", ".xml"), "x.tar.xml");
    EXPECT_EQ(ChangeFileExt("", ".xml"), ".xml");
    test::TempDir dir;
    test::WriteText(dir.File("f"), "");
    EXPECT_TRUE(FileExists(dir.File("f")));
    EXPECT_TRUE(IsRegularFile(dir.File("f")));
    // FileExists and IsRegularFile are false for a directory.
    EXPECT_FALSE(FileExists(dir.Root()));
    EXPECT_FALSE(IsRegularFile(dir.Root()));
    EXPECT_TRUE(DirectoryExists(dir.Root() + "/"));
    EXPECT_FALSE(DirectoryExists(dir.File("f")));
    EXPECT_FALSE(DirectoryExists(""));
    test::WriteText(dir.File("清单 一.xlsx"), "");
    EXPECT_TRUE(FileExists(dir.File("清单 一.xlsx")));
    // "sub" does not exist, yet "sub/.." is still resolved textually.
    EXPECT_EQ(ExpandFileName(dir.File("sub/../清单 一.xlsx")), dir.File("清单 一.xlsx"));
#ifdef _WIN32
    EXPECT_EQ(ExtractFilePath("C:\\a\\b/清单.xlsx"), "C:\\a\\b/");
    EXPECT_EQ(ExtractFilePath("C:清单.xlsx"), "C:");
    EXPECT_EQ(ChangeFileExt("C:\\a.d\\tessaly.exe", ".ini"), "C:\\a.d\\tessaly.ini");
#endif
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
    test::TempDir dir;
    const std::string file = dir.File("发票 out.xml");
    WriteFileAtomically(file, "first");
    WriteFileAtomically(file, "second");
    EXPECT_EQ(test::ReadBytes(file), (std::vector<uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));

    {
        // While refused holds, the 1000-byte write below must fail, and the old 6 bytes must
        // survive it.
        test::RefusedWrite refused(file, 100);
        ASSERT_TRUE(refused.Holds());
        EXPECT_THROW(WriteFileAtomically(file, std::string(1000, 'x')), Exception);
    }
    EXPECT_EQ(test::ReadBytes(file).size(), 6u);
    // The folder is not empty, so it cannot be replaced by a file.
    std::filesystem::create_directory(test::FsPath(dir.File("folder")));
    test::WriteText(dir.File("folder/inside"), "");
    try {
        WriteFileAtomically(dir.File("folder"), "x");
        ADD_FAILURE();
    } catch (const Exception& e) {
        // rfind at position 0 checks only that the message starts with this prefix; the system's
        // reason follows it.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + dir.File("folder") + "\". ", 0), 0u);
    }
    EXPECT_THROW(WriteFileAtomically(dir.File("missing/out.xml"), "x"), Exception);
    // Only the target and the folder are left: no temporary file survives a failure.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    // Empty content still replaces the file, leaving it empty.
    WriteFileAtomically(file, "");
    EXPECT_TRUE(test::ReadBytes(file).empty());
}

TEST(ShellOpen, RequestsGoToTheHandler) {
    std::vector<std::string> opened;
    const TShellOpenHandler previous = SetShellOpenHandler([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // With a handler installed, its result is returned and the system opener is not used.
    EXPECT_TRUE(ShellOpen("/tmp/开票清单模板.xlsx"));
    // The previous handler is restored before checking, so a failed expectation cannot leave the
    // lambda installed.
    SetShellOpenHandler(previous);
    EXPECT_EQ(opened, (std::vector<std::string>{"/tmp/开票清单模板.xlsx"}));
}

#ifndef _WIN32

TEST(ShellOpen, TheDesktopsOpenerDecides) {
    // A stand-in for xdg-open on the PATH: it notes what it was asked to open and exits with the
    // status its name asks for.
    test::TempDir dir;
    const std::string bin = dir.File("bin");
    std::filesystem::create_directory(bin);
    // The script records $1 in the file "asked" and exits with status 3 for names ending in .none,
    // 0 otherwise.
    test::WriteText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir.File("asked") +
                                           "\"\ncase \"$1\" in *.none) exit 3;; esac\nexit 0\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    // The PATH keeps /usr/bin and /bin so that the script's sh and printf still resolve.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    const auto asked = [&] {
        const auto bytes = test::ReadBytes(dir.File("asked"));
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_TRUE(ShellOpen("/tmp/开票 清单.xlsx"));
    EXPECT_EQ(asked(), "/tmp/开票 清单.xlsx");
    // A nonzero exit status from the opener makes ShellOpen return false.
    EXPECT_FALSE(ShellOpen("/tmp/说明.none"));   // no application for the type
    EXPECT_EQ(asked(), "/tmp/说明.none");
    ::setenv("PATH", dir.File("empty").c_str(), 1);   // no opener at all
    // The opener is not found on PATH, so the call must fail instead of throwing.
    EXPECT_FALSE(ShellOpen("/tmp/开票清单.xlsx"));
    ::setenv("PATH", savedPath.c_str(), 1);
}

#endif
