// The SpreadsheetML element classes deliver plain values to a cell sink, without a workbook
// model behind them: what a sheet's cells, rows and a shared-string part hand over, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Stream.h"
#include "core/Utf.h"
#include "xlsx/XmlParserXLSX.h"

namespace tessaly {
namespace {

// Turns each sink callback into one short text entry in `log`, so a test can check the order and
// content of everything delivered with a single list comparison.
class RecordingSink final : public TXLSCellSink {
public:
    std::vector<std::string> log;

    // The entry is column and row, then type and style, then the value by type: n for a number, i
    // for a shared-string index, v for raw text. For example, B2 with t="s" and <v>3</v> gives
    // "c1,1 t4 s0 i3", because coordinates are zero-based.
    void Cell(const TXLSXCell& c) override {
        std::string entry = "c";
        entry += std::to_string(c.Col) + "," + std::to_string(c.Row);
        entry += " t" + std::to_string(c.Type) + " s" + std::to_string(c.Style);
        if (c.HasValue) {
            // std::to_string prints a double with six decimals, so 1.5 is logged as "n1.500000".
            if (c.Type == ctNumber) entry += " n" + std::to_string(c.Number);
            else if (c.Type == ctSharedString) entry += " i" + std::to_string(c.Index);
            else entry += " v" + c.V;
        }
        if (c.HasIs) entry += " is:" + Utf16ToUtf8(c.IsText);
        // A formula is logged as its type, text and ref range, so a shared formula shows as
        // "f3:B2*2@A3:A4".
        if (c.HasF) entry += " f" + std::to_string(c.F.Type) + ":" + c.F.Text + "@" + c.F.Ref;
        log.push_back(entry);
    }
    // A row is reported after its cells. Row r="2" with s="1" and hidden="1" is expected as "row1
    // s1 o1".
    void Row(const TXLSXRow& r) override {
        log.push_back("row" + std::to_string(r.Index) + " s" + std::to_string(r.Style) + " o" +
                      std::to_string(r.Options));
    }
    // The full text comes first, then each run in brackets. A bold flag is added only for a run
    // that had rPr.
    void SharedString(const TXLSXText& item) override {
        std::string entry = "si " + Utf16ToUtf8(item.Text);
        for (size_t i = 0; i < item.RunCount; ++i)
            entry += " [" + Utf16ToUtf8(item.Runs[i].Text) + (item.Runs[i].HasRPr ? " b" + std::to_string(item.Runs[i].Font.Bold) : "") + "]";
        log.push_back(entry);
    }
};

// The named root element receives the parser's callbacks while the stream is read.
void Parse(const std::string& xml, const char* root, TXmlElement& element) {
    TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
    TXmlDocXLSX().Parse(stream, {{root, &element}});
}

TEST(CellSink, SheetCellsAndRowsArriveInDocumentOrder) {
    RecordingSink sink;
    TCT_Worksheet worksheet(sink);
    Parse("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<dimension ref=\"A1:C4\"/><sheetData>"
          "<row r=\"2\" s=\"1\" hidden=\"1\"><c r=\"B2\" t=\"s\"><v>3</v></c><c><v>1.5</v></c>"
          "<c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
          "<row><c r=\"A3\"><f t=\"shared\" ref=\"A3:A4\" si=\"0\">B2*2</f><v>6</v></c></row>"
          "</sheetData></worksheet>",
          "worksheet", worksheet);
    // A cell without a reference follows the previous one; a row without r follows the last.
    EXPECT_THAT(sink.log, testing::ElementsAre("c1,1 t4 s0 i3", "c2,1 t1 s0 n1.500000", "c3,1 t6 s0 is:inline",
                                               "row1 s1 o1", "c0,2 t1 s0 n6.000000 f3:B2*2@A3:A4", "row2 s0 o0"));
    EXPECT_TRUE(worksheet.HasDimension);
    // The dimension A1:C4 ends at row 4, which is 3 zero-based.
    EXPECT_EQ(worksheet.Dimension.LastRow, 3);
}

TEST(CellSink, SharedStringsKeepTheirRunsAndFonts) {
    RecordingSink sink;
    TCT_Sst sst(sink);
    Parse("<sst><si><t xml:space=\"preserve\"> plain </t></si>"
          "<si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r><rPh><t>phonetic</t></rPh></si><si/></sst>",
          "sst", sst);
    // The rPh phonetic text stays out of the item's text, and the empty <si/> still yields an
    // entry.
    EXPECT_THAT(sink.log, testing::ElementsAre("si  plain ", "si  [a] [b b1]", "si "));
}

TEST(CellSink, CellsThatCannotBePlacedFail) {
    RecordingSink sink;
    TCT_SheetData sheetData(sink);
    // The same sheetData element is reused for each call. The lambda returns the exception
    // message, or "(no error)" when parsing succeeds.
    const auto error = [&](const std::string& rows) {
        try {
            Parse("<sheetData>" + rows + "</sheetData>", "sheetData", sheetData);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(error("<row r=\"1\"><c r=\"1A\"/></row>"), "Invalid cell reference \"1A\"");
    // XFD is the last allowed column, so the unreferenced cell after it would be the 16385th in
    // the row.
    EXPECT_EQ(error("<row r=\"1\"><c r=\"XFD1\"/><c/></row>"), "Row 1 has more than 16384 cells");
}

} // namespace
} // namespace tessaly
