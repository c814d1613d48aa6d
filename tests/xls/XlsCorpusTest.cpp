// Every .xls of the shared corpus: it reads and agrees cell for cell with the reference dumps
// of other readers, or it fails with the clear error listed here for it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Corpus.h"
#include "core/Exception.h"
#include "core/Utf.h"
#include "document/XLSDocument.h"
#include "workbook/XLSCellWalk.h"
#include "xls/BiffReader.h"
#include "xls/BiffStream.h"

namespace tessaly {
namespace {

using test::CorpusEntry;

struct ExpectedFailure {
    const char* Id;
    const char* Message;   // the end of the error message
    const char* Reason;
};

const ExpectedFailure kExpectedFailures[] = {
    {"calamine-33570d24a4", "The file is not an Excel workbook",
     "a text file (\"Attachment ...\") named .xls; neither a compound document nor a BIFF record file"},
    {"calamine-62e2b3dd67", "Damaged compound file: the chain of the directory points outside the file",
     "a fuzzed file; both reference readers fail on it too"},
    {"poi-b09929433f", "Damaged compound file: the chain of the mini stream points outside the file",
     "a fuzzed file; both reference readers fail on it too"},
    {"sheetjs-8de0f4be15", "\rE1003: File is encrypted, password missing. If you think the file is unencrypted, try \"CobaltMarigolds\" (XOR obfuscation)",
     "XOR obfuscation with a user password"},
    {"sheetjs-8da9156b52", "\rE1003: File is encrypted, password missing. If you think the file is unencrypted, try \"CobaltMarigolds\" (RC4)",
     "RC4 with a user password"},
    {"sheetjs-c73eded09b", "\rE1003: File is encrypted, password missing. If you think the file is unencrypted, try \"CobaltMarigolds\" (RC4 CryptoAPI)",
     "RC4 CryptoAPI (40-bit) with a user password"},
    {"sheetjs-d2f60f713f", "\rE1003: File is encrypted, password missing. If you think the file is unencrypted, try \"CobaltMarigolds\" (RC4 CryptoAPI)",
     "RC4 CryptoAPI (128-bit) with a user password"},
    {"sheetjs-00705e7562", "\rE1003: File is encrypted, password missing. If you think the file is unencrypted, try \"CobaltMarigolds\" (RC4 CryptoAPI)",
     "RC4 CryptoAPI (128-bit) with a user password"},
};

const ExpectedFailure* FindExpectedFailure(const std::string& id) {
    for (const auto& failure : kExpectedFailures)
        if (id == failure.Id) return &failure;
    return nullptr;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The reference to compare with: the first peer that read the file and whose sheet names are
// all in our workbook. (xlrd names the sheet of a bare BIFF2-BIFF4 file "Sheet 1"; this reader,
// like SheetJS, names it "Sheet1".)
std::vector<test::RefSheet> ReferenceFor(const CorpusEntry& entry, TXLSWorkbook& workbook) {
    std::vector<test::RefSheet> first;
    for (const std::string& peer : {entry.PeerA, entry.PeerB}) {
        if (!entry.PeerOk(peer)) continue;
        auto sheets = test::LoadReference(entry, peer);
        bool allFound = true;
        for (const auto& sheet : sheets) {
            bool found = false;
            for (int i = 0; i < workbook.SheetCount(); ++i) found = found || workbook.SheetAt(i).Name() == sheet.Name;
            allFound = allFound && found;
        }
        if (allFound) return sheets;
        if (first.empty()) first = std::move(sheets);
    }
    return first;
}

void ExpectAgreement(const CorpusEntry& entry, TXLSWorkbook& workbook) {
    const auto reference = ReferenceFor(entry, workbook);
    ASSERT_FALSE(reference.empty()) << "no reference dump";
    const test::Comparison comparison = test::CompareWithReference(workbook, reference);
    EXPECT_TRUE(comparison.Agrees()) << comparison.Describe();
}

TEST(XlsCorpus, EveryWorkbookReadsAndAgreesOrFailsClearly) {
    TESSALY_NEEDS_CORPUS();
    const auto entries = test::LoadCorpus("xls");
    ASSERT_FALSE(entries.empty());
    std::set<std::string> seen;
    int agreed = 0;
    for (const CorpusEntry& entry : entries) {
        SCOPED_TRACE(entry.Id);
        seen.insert(entry.Id);
        const ExpectedFailure* failure = FindExpectedFailure(entry.Id);
        TXLSDocument document;
        try {
            document.LoadWorkbookFile(entry.Path);
        } catch (const std::exception& e) {
            if (!failure) {
                ADD_FAILURE() << "fails: " << e.what();
                continue;
            }
            EXPECT_TRUE(EndsWith(e.what(), failure->Message)) << e.what();
            continue;
        }
        if (failure) {
            ADD_FAILURE() << "reads, but is listed to fail: " << failure->Reason;
            continue;
        }
        if (entry.HasNote("default-password(VelvetSweatshop)")) {
            EXPECT_EQ(document.UsedPassword(), u"VelvetSweatshop");
        }
        ExpectAgreement(entry, document);
        ++agreed;
    }
    for (const auto& failure : kExpectedFailures) EXPECT_TRUE(seen.count(failure.Id)) << failure.Id << " is gone";
    EXPECT_GT(agreed, 0);
}

// The files protected with a user password (the notes name it) read with it, in each form, and
// agree with the reference readers where they read them (neither decrypts XOR obfuscation); a
// wrong password is refused as wrong.
TEST(XlsCorpus, UserPasswordWorkbooksReadWithTheirPassword) {
    TESSALY_NEEDS_CORPUS();
    int read = 0, compared = 0;
    for (const CorpusEntry& entry : test::LoadCorpus("xls")) {
        const std::string password = entry.NotedPassword();
        if (password.empty()) continue;
        SCOPED_TRACE(entry.Id);
        TXLSDocument document;
        document.SetPassword(Utf8ToUtf16(password));
        document.LoadWorkbookFile(entry.Path);
        ASSERT_GT(document.SheetCount(), 0);
        ++read;
        if (entry.PeerOk(entry.PeerA) || entry.PeerOk(entry.PeerB)) {
            ExpectAgreement(entry, document);
            ++compared;
        } else {
            // No reference: the decrypted records at least give the first sheet its cells.
            TXLSCellWalker walker(document.SheetAt(0).Data().Cells());
            int32_t col, row;
            EXPECT_TRUE(walker.Next(col, row));
        }
        TXLSDocument wrong;
        wrong.SetPassword(Utf8ToUtf16(password + "x"));
        try {
            wrong.LoadWorkbookFile(entry.Path);
            ADD_FAILURE() << "read with a wrong password";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Kind(), TErrorKind::PasswordWrong) << e.what();
        }
    }
    EXPECT_EQ(read, 5);
    EXPECT_EQ(compared, 4);
}

} // namespace
} // namespace tessaly
