// The workbook component: which reader a file goes to, and what a read leaves behind.

#include <gtest/gtest.h>

#include "TempDir.h"
#include "core/Exception.h"
#include "core/Stream.h"
#include "document/XLSDocument.h"

namespace tessaly {
namespace {

// Eight leading bytes that the expectations below treat as a ZIP package: a name that does not
// force BIFF and starts with them goes to the xlsx reader.
const std::vector<uint8_t> kZip = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00};
// Eight leading bytes that are not taken as a ZIP start, so even a .xlsx name holding them goes to
// the BIFF stream reader.
const std::vector<uint8_t> kCompound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Readers that record which entry point ran and what they saw, and fill in a small workbook.
struct Observed {
    // Which reader lambda ran; it stays empty when no reader was called, as for a file that cannot
    // be opened.
    std::string entry;
    // The path handed to the BIFF file reader, compared with the document's own path.
    std::string fileName;
    // Up to four bytes a stream reader read first, showing whether detection rewound the stream
    // before handing it on.
    std::vector<uint8_t> firstBytes;
    // The FileVersion the manager held when the reader began, so the test sees what the document
    // set before calling it.
    TExcelVersion managerVersion = xvNone;
    // Sheets present when the reader began; -1 means no reader ran.
    int sheetsAtStart = -1;
    // When true, FillWorkbook throws only after adding its sheets, leaving a half-filled workbook
    // for the document to drop.
    bool fail = false;
};

// Records the manager's state on entry, appends the same string twice to the shared string table,
// then adds three sheets whose cell (0, 0) reads back as dup.
void FillWorkbook(TWbManager& manager, Observed& seen, const char16_t* firstSheet) {
    seen.managerVersion = manager.FileVersion;
    seen.sheetsAtStart = manager.Worksheets().Count();
    manager.SST().AppendString(u"dup");
    manager.SST().AppendString(u"dup");
    for (const char16_t* name : {firstSheet, u"Second", u"Third"}) {
        TWbDataWorksheet& sheet = manager.Worksheets().AddWorksheetData(-1);
        sheet.Name = name;
        sheet.Cells().StoreSharedString(0, 0, 0, 0);
    }
    // Throwing after the sheets and strings exist checks that a failed read leaves no partial
    // workbook.
    if (seen.fail) throw Exception("damaged file");
}

// The resize keeps only the bytes Read returned, so a two-byte or empty file yields two or no
// bytes; the stream is left past what was read.
std::vector<uint8_t> Peek(TStream& stream) {
    std::vector<uint8_t> bytes(4);
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    return bytes;
}

// The lambdas capture seen by reference, so it must outlive the document. Each reader returns a
// different result, so document.Version and UsedPassword show which one ran: the BIFF file reader
// gives xvExcel97 and a password, the stream reader xvExcel50, and the xlsx reader an empty
// result.
TXLSReaders ObservingReaders(Observed& seen) {
    TXLSReaders readers;
    readers.ReadXlsx = [&seen](TWbManager& manager, TStream& stream) {
        seen.entry = "xlsx";
        seen.firstBytes = Peek(stream);
        FillWorkbook(manager, seen, u"FromXlsx");
        return TXLSReadResult{};
    };
    readers.ReadBiffFile = [&seen](TWbManager& manager, const std::string& fileName, const std::u16string&) {
        seen.entry = "biff-file";
        seen.fileName = fileName;
        FillWorkbook(manager, seen, u"FromBiffFile");
        return TXLSReadResult{xvExcel97, u"VelvetSweatshop", {}};
    };
    readers.ReadBiffStream = [&seen](TWbManager& manager, TStream& stream, const std::u16string&) {
        seen.entry = "biff-stream";
        seen.firstBytes = Peek(stream);
        FillWorkbook(manager, seen, u"FromBiffStream");
        return TXLSReadResult{xvExcel50, u"", {}};
    };
    return readers;
}

TEST(DocumentTest, TheReaderIsChosenByExtensionAndFirstBytes) {
    test::TempDir dir;
    // A directory named folder.xls, so the case folder.xls/inside has its only dot in a folder
    // name.
    std::filesystem::create_directory(dir.Path() / "folder.xls");
    struct Case {
        std::string name;
        std::vector<uint8_t> content;
        std::string entry;
        TExcelVersion version;
    };
    const Case cases[] = {
        {"book.xlsx", kZip, "xlsx", xvExcel2007},
        {"zip-inside.XLS", kZip, "biff-file", xvExcel97},        // .xls is BIFF whatever it holds
        {"macro.Xlm", kZip, "biff-file", xvExcel97},
        {"compound.xlsx", kCompound, "biff-stream", xvExcel50},  // not a ZIP: BIFF
        {"no-extension", kZip, "xlsx", xvExcel2007},
        {"folder.xls/inside", kZip, "xlsx", xvExcel2007},        // the dot is in a folder name
        {"short.xlsx", {0x50, 0x4B}, "biff-stream", xvExcel50},
        {"empty.txt", {}, "biff-stream", xvExcel50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        test::WriteBytes(path, c.content);
        Observed seen;
        // A fresh document and record for each case keep one case's workbook out of the next.
        TXLSDocument document(ObservingReaders(seen));
        document.SetFilename(path);
        document.LoadWorkbook();
        EXPECT_EQ(seen.entry, c.entry);
        EXPECT_EQ(document.Version, c.version);
        EXPECT_EQ(document.Filename(), path);
        EXPECT_EQ(seen.sheetsAtStart, 0);   // every read starts from a cleared workbook
        if (c.entry == "biff-file") {
            EXPECT_EQ(seen.fileName, path);
            EXPECT_EQ(seen.managerVersion, xvExcel97);
            EXPECT_EQ(document.UsedPassword(), u"VelvetSweatshop");
        } else {
            // The peek put the stream back: the reader sees the file from its first byte.
            const size_t n = std::min<size_t>(4, c.content.size());
            EXPECT_EQ(seen.firstBytes, std::vector<uint8_t>(c.content.begin(), c.content.begin() + n));
        }
        // Each reader adds three sheets to a cleared workbook, so three means nothing from the
        // default workbook survived.
        ASSERT_EQ(document.SheetCount(), 3);
        EXPECT_EQ(document.SheetAt(0).Name().substr(0, 4), u"From");
        EXPECT_EQ(document.SheetAt(2).Name(), u"Third");
        EXPECT_EQ(document.SheetAt(1).CellText(0, 0), u"dup");
    }
}

// A stream goes to the xlsx reader whatever its bytes and whichever flag is passed, even compound
// bytes, and the manager is set to xvExcel2007 first.
TEST(DocumentTest, StreamsAreReadAsXlsxWithoutDetection) {
    Observed seen;
    TXLSDocument document(ObservingReaders(seen));
    TMemoryStream stream(kCompound);
    document.LoadWorkbookStream(stream, false);
    EXPECT_EQ(seen.entry, "xlsx");
    EXPECT_EQ(seen.managerVersion, xvExcel2007);
    TMemoryStream zip(kZip);
    document.LoadWorkbookStream(zip, true);
    EXPECT_EQ(seen.entry, "xlsx");
}

TEST(DocumentTest, AfterAReadTheStringHashIsBuiltAndTheOldWorkbookIsGone) {
    test::TempDir dir;
    const std::string path = dir.File("a.xlsx");
    test::WriteBytes(path, kZip);
    Observed seen;
    TXLSDocument document(ObservingReaders(seen));
    document.LoadWorkbookFile(path);
    document.LoadWorkbookFile(path);
    TWbDataSST& sst = document.Manager().SST();
    // Two strings, not four: the second load cleared the table before its reader appended the
    // pair.
    EXPECT_EQ(sst.Count(), 2);   // the strings of the first read are gone
    EXPECT_EQ(document.SheetCount(), 3);
    // The hash was rebuilt after the read: the entry added last wins.
    EXPECT_EQ(sst.FindOrAddString(u"dup"), 1);
    EXPECT_FALSE(document.Manager().Loading());
}

// A new document has one default sheet; a failed read leaves none, so SheetAt(0) throws EListError
// until a later read succeeds.
TEST(DocumentTest, AfterAFailedReadThereIsNoSheetUntilTheNextGoodRead) {
    test::TempDir dir;
    const std::string path = dir.File("a.xlsx");
    test::WriteBytes(path, kZip);
    Observed seen;
    TXLSDocument document(ObservingReaders(seen));
    ASSERT_EQ(document.SheetCount(), 1);
    seen.fail = true;
    try {
        document.LoadWorkbookFile(path);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "damaged file");
    }
    EXPECT_EQ(document.SheetCount(), 0);
    EXPECT_THROW(document.SheetAt(0), EListError);
    seen.fail = false;
    document.LoadWorkbookFile(path);
    EXPECT_EQ(document.SheetAt(0).Name(), u"FromXlsx");
}

TEST(DocumentTest, AMissingFileIsTheOpenError) {
    test::TempDir dir;
    Observed seen;
    TXLSDocument document(ObservingReaders(seen));
    // Opening fails before detection, so no reader is called and entry stays empty.
    EXPECT_THROW(document.LoadWorkbookFile(dir.File("missing.xlsx")), EFOpenError);
    EXPECT_EQ(seen.entry, "");
}

// Without readers given, the document holds one sheet named Sheet1 and reports xvExcel2007.
TEST(DocumentTest, TheDefaultComponent) {
    TXLSDocument document;
    EXPECT_EQ(TXLSDocument::ComponentVersion(), "2.0.1");
    EXPECT_EQ(document.SheetCount(), 1);
    EXPECT_EQ(document.SheetAt(0).Name(), u"Sheet1");
    EXPECT_EQ(document.Version, xvExcel2007);
}

} // namespace
} // namespace tessaly
