/*
 * Tests TIniFile, which reads an INI file into memory, serves and changes values by section and
 * key, and writes the file back only when UpdateFile is called. The rewrite keeps comments, blank
 * lines, unknown keys and their order. Lookup follows Windows rules for case, quotes, duplicates
 * and numbers. The bytes are read as UTF-8, GBK or the system code page. A failed save leaves the
 * old file untouched, with no temporary file left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "RefusedWrite.h"
#include "SystemText.h"
#include "TempDir.h"
#include "app/IniFile.h"
#include "core/Exception.h"
#include "platform/CodePage.h"

using namespace tessaly;

namespace {

// Raw bytes, so the expected text is compared byte for byte, code page included.
std::string ReadText(const std::string& file) {
    const auto bytes = test::ReadBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(IniFile, EditsInPlaceKeepingEverythingElse) {
    test::TempDir dir;
    const std::string file = dir.File("tessaly.ini");
    test::WriteText(file, test::SystemText(
                    "; written by hand\r\n"
                    "[Other]\r\n"
                    "Key=kept\r\n"
                    "\r\n"
                    "[files]\r\n"
                    "read = /old/清单.xlsx\r\n"
                    "Extra=1\r\n"
                    "\r\n"
                    "; before FPSetup\r\n"
                    "[FPSetup]\r\n"
                    "FHR=张三\r\n"));
    TIniFile ini(file);
    // Section and key match without regard to case: "[files]" and "read" answer "Files" and
    // "Read", and the blanks around the value are dropped.
    EXPECT_EQ(ini.ReadString("Files", "Read", "x"), "/old/清单.xlsx");
    ini.WriteString("Files", "Read", "/new/销货清单.xlsx");
    ini.WriteString("Files", "Write", "/new/销货清单.xml");
    ini.WriteInteger("FPSetup", "KPXE", 3);
    ini.WriteString("FPSetup", "FHR", "");
    ini.WriteString("New", "A", "b");
    ini.UpdateFile();

    // The existing line is rewritten in place with the caller's spelling "Read" and no blanks. The
    // new Write key goes after its section's last key, ahead of the blank line. An emptied value
    // keeps its line as "FHR=", and the unknown section is added at the end.
    EXPECT_EQ(ReadText(file), test::SystemText(
              "; written by hand\r\n"
              "[Other]\r\n"
              "Key=kept\r\n"
              "\r\n"
              "[files]\r\n"
              "Read=/new/销货清单.xlsx\r\n"
              "Extra=1\r\n"
              "Write=/new/销货清单.xml\r\n"
              "\r\n"
              "; before FPSetup\r\n"
              "[FPSetup]\r\n"
              "FHR=\r\n"
              "KPXE=3\r\n"
              "[New]\r\n"
              "A=b\r\n"));
    // Nothing else is left in the folder: the temporary file was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(IniFile, ReadsValuesTheWayWindowsDoes) {
    test::TempDir dir;
    const std::string file = dir.File("a.ini");
    test::WriteText(file,
                    "orphan=1\n"
                    "[S]\n"
                    "  Quoted = \"  two blanks  \" \n"
                    ";Commented=1\n"
                    "Num=12\n"
                    "Hex=$1F\n"
                    "Bad=12abc\n"
                    "Neg=-1\n"
                    "Path=/a=b/c\n"
                    "Num=99\n"
                    "[s]\n"
                    "Later=1");
    const TIniFile ini(file);
    // The blanks around the value are trimmed first, then one pair of double quotes is removed, so
    // the blanks inside the quotes stay.
    EXPECT_EQ(ini.ReadString("S", "quoted", ""), "  two blanks  ");
    EXPECT_EQ(ini.ReadString("S", "Commented", "d"), "d");
    // A key that comes before any section header belongs to no section.
    EXPECT_EQ(ini.ReadString("S", "orphan", "d"), "d");
    // Only the first '=' splits key from value, so later ones stay in the value.
    EXPECT_EQ(ini.ReadString("S", "Path", ""), "/a=b/c");
    // Only the first section with a matching name is read; the later "[s]" is not merged into it.
    EXPECT_EQ(ini.ReadString("S", "Later", "first section only"), "first section only");
    EXPECT_EQ(ini.ReadString("Missing", "Num", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("S", "Num", 0), 12);     // the first of two wins
    // A leading '$' means hexadecimal: $1F is 31.
    EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 31);
    // Text that is not wholly a number gives the default, not its leading digits.
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 2), 2);
    EXPECT_EQ(ini.ReadInteger("S", "Neg", 2), -1);
    EXPECT_EQ(ini.ReadInteger("S", "Missing", 2), 2);
}

// Linux reads a file brought over from Windows as GBK; a Chinese Windows reads it as its own.
TEST(IniFile, AFileThatIsNotUtf8IsReadAsGbk) {
    test::TempDir dir;
    const std::string file = dir.File("gbk.ini");
    // "[FPSetup]\r\nFHR=张三\r\n; 注释\r\n" in GBK
    test::WriteText(file, "[FPSetup]\r\nFHR=\xD5\xC5\xC8\xFD\r\n; \xD7\xA2\xCA\xCD\r\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("FPSetup", "FHR", ""), "张三");
    ini.WriteString("FPSetup", "SHR", "李四");
    ini.UpdateFile();
    // SHR goes directly after the section's last key, ahead of the comment line.
    EXPECT_EQ(ReadText(file), test::SystemText("[FPSetup]\r\nFHR=张三\r\nSHR=李四\r\n; 注释\r\n"));
}

TEST(IniFile, AValueTheSystemCodePageCannotHoldTurnsTheFileIntoUtf8) {
    // Where the system code page is already UTF-8, every character fits and nothing switches, so
    // the test cannot apply.
    if (platform::AnsiCodePage() == platform::kCodePageUtf8) GTEST_SKIP() << "UTF-8 holds every character";
    test::TempDir dir;
    const std::string file = dir.File("tessaly.ini");
    {
        TIniFile ini(file);
        ini.WriteString("Files", "Read", "C:\\清单\\한국어.xlsx");   // Korean: not in GBK
        ini.UpdateFile();
    }
    // The new file has LF line ends, and because the value cannot be held by the code page, it is
    // UTF-8 behind a byte order mark.
    EXPECT_EQ(ReadText(file), "\xEF\xBB\xBF[Files]\nRead=C:\\清单\\한국어.xlsx\n");
    // A fresh TIniFile reads the value back whole, so the marked UTF-8 file is recognised on
    // reading.
    EXPECT_EQ(TIniFile(file).ReadString("Files", "Read", ""), "C:\\清单\\한국어.xlsx");
}

TEST(IniFile, MissingFileIsCreatedAndAFailedWriteLeavesTheOldOne) {
    test::TempDir dir;
    const std::string file = dir.File("new.ini");
    {
        TIniFile ini(file);
        EXPECT_EQ(ini.ReadString("Files", "Read", "default"), "default");
        ini.WriteString("Files", "Read", "a\r\nb");   // a line break would split the line
        ini.UpdateFile();
    }
    // The CR and the LF each became one blank, so the value stays on its own line.
    EXPECT_EQ(ReadText(file), "[Files]\nRead=a  b\n");

    // A full disk: the write fails and the file keeps its old content.
    TIniFile ini(file);
    // The content is made far longer than the 1024 bytes passed to the RefusedWrite below.
    ini.WriteString("Files", "Read", std::string(4096, 'c'));
    {
        test::RefusedWrite refused(file, 1024);
        ASSERT_TRUE(refused.Holds());
        // UpdateFile reports the refused write by throwing an Exception, and the caller sees
        // nothing written.
        EXPECT_THROW(ini.UpdateFile(), Exception);
    }
    EXPECT_EQ(ReadText(file), "[Files]\nRead=a  b\n");
    // The partly written temporary file is gone as well; only the INI file remains in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
