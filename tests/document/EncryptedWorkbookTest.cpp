// Encrypted Office Open XML workbooks (tests/fixtures/encrypted, made by make_encrypted.py):
// each form opens with its password and gives the cells of the plain workbook; a missing or
// wrong password and a damaged file each end in their own clear error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Exception.h"
#include "core/Stream.h"
#include "core/Utf.h"
#include "document/XLSDocument.h"

namespace tessaly {
namespace {

// Built from TESSALY_SOURCE_DIR, so the fixtures are found in the source tree whatever the working
// directory.
std::string Fixture(const std::string& name) { return std::string(TESSALY_SOURCE_DIR) + "/tests/fixtures/encrypted/" + name; }

// Reads the whole file as bytes; u8path makes the UTF-8 name count as UTF-8 on every platform.
std::vector<uint8_t> Bytes(const std::string& file) {
    std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cells of plain.xlsx.
void ExpectPlainCells(TXLSDocument& document) {
    // An ASSERT failure here returns only from this helper, so the calling test goes on to its
    // next check.
    ASSERT_EQ(document.SheetCount(), 1);
    TXLSWorksheet& sheet = document.SheetAt(0);
    EXPECT_EQ(sheet.Name(), u"销货清单");
    EXPECT_EQ(sheet.CellText(0, 0), u"商品名称");
    EXPECT_EQ(sheet.CellText(0, 1), u"办公椅");
    EXPECT_EQ(sheet.CellNumber(2, 1), 113.5);
    EXPECT_EQ(sheet.CellText(0, 2), u"A4复印纸");
    EXPECT_EQ(sheet.CellNumber(2, 2), 235);
}

// Each fixture is opened three ways: by its own name, copied under an .xls name, and from a memory
// stream, and each must give the same cells. used is the password the document reports using:
// empty when one was given, VelvetSweatshop for the file opened without one.
TEST(EncryptedWorkbook, EachFormOpensWithItsPassword) {
    struct Case {
        const char* file;
        const char16_t* password;   // empty: the default one
        const char16_t* used;
    };
    const Case cases[] = {
        {"agile-sha512.xlsx", u"密码 Agile", u""},
        {"agile-sha1.xlsx", u"sha1 pw", u""},
        {"standard.xlsx", u"标准 pw", u""},
        {"agile-default.xlsx", u"", u"VelvetSweatshop"},
    };
    // One directory for all cases; each copy has the same name, so overwrite_existing replaces the
    // previous case's file.
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TXLSDocument document;
        document.SetPassword(c.password);
        document.LoadWorkbookFile(Fixture(c.file));
        ExpectPlainCells(document);
        EXPECT_EQ(document.UsedPassword(), c.used);
        EXPECT_EQ(document.Version, xvExcel2007);

        // Named .xls, or read from a stream: the compound file decides, not the name.
        const std::string renamed = dir.File("加密.xls");
        std::filesystem::copy_file(std::filesystem::u8path(Fixture(c.file)), std::filesystem::u8path(renamed),
                                   std::filesystem::copy_options::overwrite_existing);
        // The .xls name does not send this file to the BIFF reader: it opens with the same
        // password and cells.
        TXLSDocument asXls;
        asXls.SetPassword(c.password);
        asXls.LoadWorkbookFile(renamed);
        ExpectPlainCells(asXls);
        const std::vector<uint8_t> bytes = Bytes(Fixture(c.file));
        TMemoryStream stream{std::span<const uint8_t>(bytes)};
        TXLSDocument fromStream;
        fromStream.SetPassword(c.password);
        fromStream.LoadWorkbookStream(stream, true);
        ExpectPlainCells(fromStream);
    }
}

TEST(EncryptedWorkbook, MissingWrongAndDamagedEndInTheirOwnErrors) {
    struct Case {
        const char* file;
        const char16_t* password;
        TErrorKind kind;
        const char* message;
    };
    // A missing password and a wrong one give different kinds, and a password differing only in
    // letter case counts as wrong; each damaged file names its own fault in the message, which
    // must match in full.
    const Case cases[] = {
        {"agile-sha512.xlsx", u"", TErrorKind::PasswordNeeded,
         "E1003: The workbook is encrypted (Agile encryption, AES-256, SHA-512), a password is needed"},
        {"agile-sha512.xlsx", u"密码 agile", TErrorKind::PasswordWrong,
         "E1004: The password does not open the encrypted workbook (Agile encryption, AES-256, SHA-512)"},
        {"agile-sha1.xlsx", u"", TErrorKind::PasswordNeeded,
         "E1003: The workbook is encrypted (Agile encryption, AES-128, SHA-1), a password is needed"},
        {"standard.xlsx", u"VelvetSweatshop", TErrorKind::PasswordWrong,
         "E1004: The password does not open the encrypted workbook (Standard encryption, AES-128)"},
        {"damaged-hmac.xlsx", u"sha1 pw", TErrorKind::DamagedWorkbook,
         "Damaged encrypted workbook: the data integrity check (HMAC) failed: the encrypted package was changed or damaged"},
        {"damaged-info.xlsx", u"sha1 pw", TErrorKind::DamagedWorkbook, "Damaged encrypted workbook: the salt size does not fit the salt"},
        {"damaged-size.xlsx", u"sha1 pw", TErrorKind::DamagedWorkbook,
         "Damaged encrypted workbook: EncryptedPackage declares 4968 bytes, the stream holds 4960"},
        {"damaged-spin.xlsx", u"sha1 pw", TErrorKind::DamagedWorkbook,
         "Damaged encrypted workbook: a spin count of 99999999 (at most 10000000)"},
        {"damaged-standard.xlsx", u"标准 pw", TErrorKind::DamagedWorkbook,
         "Damaged encrypted workbook: the encryption header has an impossible size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TXLSDocument document;
        document.SetPassword(c.password);
        try {
            // Reaching the next line means the load succeeded, which every case here counts as a
            // failure.
            document.LoadWorkbookFile(Fixture(c.file));
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Kind(), c.kind);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Even the default sheet is gone after the failed load.
        EXPECT_EQ(document.SheetCount(), 0);
    }
}

} // namespace
} // namespace tessaly
