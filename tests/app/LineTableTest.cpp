/*
 * Tests TLineTable, the table of invoice lines behind the grid, and the TLineValue cells it holds.
 * Each column has a fixed kind: storing a value converts it to that kind, and a value that cannot
 * be converted throws and leaves the cell as it was. Records exist only through the count:
 * shrinking drops them and growing brings back empty ones. An observer hears one begin/end pair
 * per reset, and a batch between BeginUpdate and EndUpdate collapses to one pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LineTable.h"
#include "app/NumberTexts.h"
#include "core/Exception.h"

using namespace tessaly;

namespace {

TLineValue Txt(const char* text) { return TLineValue::Text(text); }
// Currency holds the amount scaled by 10000, so 123500 is 12.35 and 1 is 0.0001.
TLineValue Cur(int64_t scaled) { return TLineValue::Currency(TCurrency{scaled}); }

} // namespace

namespace tessaly {
// Found by argument-dependent lookup in tessaly, this lets gtest print a value's kind and text
// when an expectation fails.
void PrintTo(const TLineValue& value, std::ostream* out) {
    *out << "kind " << static_cast<int>(value.Kind()) << " \"" << value.ToText() << "\"";
}
} // namespace tessaly

TEST(LineTable, StoringConvertsToTheColumnKind) {
    struct Case {
        int item;
        TLineValue stored;
        TLineValue held;
    };
    // Quantity, rate, tax code and price hold text, so a float becomes its text form, as
    // 1010101020000000000.0 becomes "1.01010102E18". Amount is Currency rounded to four places:
    // 12.34567 gives 123457 and -0.00004 gives 0, and padded text is accepted. Deduction is Float
    // and parses text.
    const Case cases[] = {
        {liNumber, TLineValue::Integer(7), TLineValue::Integer(7)},
        {liQuantity, TLineValue::Float(2), Txt("2")},
        {liRate, TLineValue::Float(0.13), Txt("0.13")},
        {liTaxCode, TLineValue::Float(1010101020000000000.0), Txt("1.01010102E18")},
        {liPrice, TLineValue::Float(100 / 1.13), Txt("88.495575221239")},
        {liName, Txt("商品"), Txt("商品")},
        {liAmount, TLineValue::Float(12.35), Cur(123500)},
        {liAmount, TLineValue::Float(-10.05), Cur(-100500)},
        {liAmount, Txt(" 88.5 "), Cur(885000)},
        {liAmount, TLineValue::Float(12.34567), Cur(123457)},
        {liAmount, TLineValue::Float(-0.00004), Cur(0)},
        {liDeduction, Txt("1.5"), TLineValue::Float(1.5)},
        {liDeduction, TLineValue::Integer(3), TLineValue::Float(3)},
        {liModel, Cur(123500), Txt("12.35")},
    };
    for (const auto& c : cases) {
        TLineTable table;
        table.SetRecordCount(1);
        table.SetValue(0, c.item, c.stored);
        EXPECT_EQ(table.Value(0, c.item), c.held) << "item " << c.item << " " << c.stored.ToText();
    }
}

TEST(LineTable, RefusedValuesLeaveTheCellAsItWas) {
    TLineTable table;
    table.SetRecordCount(1);
    table.SetValue(0, liAmount, TLineValue::Float(5));
    table.SetValue(0, liDeduction, TLineValue::Float(2));

    struct Case {
        int item;
        TLineValue stored;
        const char* message;
    };
    // Thousands separators, a percent sign and empty text are refused, 1e300 exceeds the Currency
    // range, and item 14 lies past the last of the 14 columns.
    const Case cases[] = {
        {liAmount, Txt("1,234.50"), "'1,234.50' is not a valid floating point value"},
        {liAmount, Txt("13%"), "'13%' is not a valid floating point value"},
        {liAmount, Txt(""), "'' is not a valid floating point value"},
        {liAmount, TLineValue::Float(1e300), "Overflow while converting variant of type (Double) into type (Currency)"},
        {liDeduction, Txt("abc"), "'abc' is not a valid floating point value"},
        {14, Txt("right of M"), "List index out of bounds (14)"},
    };
    for (const auto& c : cases) {
        try {
            table.SetValue(0, c.item, c.stored);
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Both cells keep the values set before the refusals; 5 as Currency is 50000.
    EXPECT_EQ(table.Value(0, liAmount), Cur(50000));
    EXPECT_EQ(table.Value(0, liDeduction), TLineValue::Float(2));
}

TEST(LineTable, RecordsExistBySettingTheCount) {
    TLineTable table;
    EXPECT_EQ(table.RecordCount(), 0);
    table.SetRecordCount(3);
    table.SetValue(2, liName, Txt("c"));
    EXPECT_TRUE(table.Value(0, liName).IsEmpty());
    EXPECT_EQ(table.Value(0, liName).ToText(), "");
    table.SetRecordCount(2);
    // After shrinking to two records, record 2 is gone and reading it throws.
    EXPECT_THROW(table.Value(2, liName), EListError);
    table.SetRecordCount(3);
    EXPECT_TRUE(table.Value(2, liName).IsEmpty());   // a new record starts empty
    EXPECT_THROW(table.SetValue(3, liName, Txt("x")), EListError);
    EXPECT_THROW(table.Value(0, -1), EListError);

    // Many records: dropped ones come back empty, in a block still held and in one given back.
    table.SetRecordCount(2500);
    const char* text = "long enough to live on the heap";
    for (const int record : {1023, 1024, 2047, 2048, 2499}) table.SetValue(record, liName, Txt(text));
    table.SetRecordCount(1025);
    EXPECT_EQ(table.Value(1024, liName).ToText(), text);
    EXPECT_THROW(table.Value(1025, liName), EListError);
    table.SetRecordCount(1024);
    table.SetRecordCount(3000);
    EXPECT_EQ(table.Value(1023, liName).ToText(), text);
    for (const int record : {1024, 2047, 2048, 2499}) EXPECT_TRUE(table.Value(record, liName).IsEmpty()) << record;
    table.SetRecordCount(0);
    EXPECT_EQ(table.RecordCount(), 0);
}

TEST(LineTable, TextForms) {
    struct Case {
        TLineValue value;
        const char* text;
    };
    // Currency prints without trailing zeros, so 123500 gives "12.35" and -5000 gives "-0.5". The
    // lowest 64-bit value prints in full, a small float uses exponent form, and text keeps its
    // blanks.
    const Case cases[] = {
        {TLineValue(), ""},
        {TLineValue::Integer(-12), "-12"},
        {Cur(1000000), "100"},
        {Cur(123500), "12.35"},
        {Cur(-5000), "-0.5"},
        {Cur(1), "0.0001"},
        {Cur(-9223372036854775807 - 1), "-922337203685477.5808"},
        {Cur(120), "0.012"},
        {TLineValue::Float(0.00001234), "1.234E-5"},
        {Txt(" x "), " x "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.ToText(), c.text);
}

// Values hold short text in place and longer text on the heap: copies, moves and comparisons
// must not tell the two apart.
TEST(LineTable, ValuesCopyMoveAndCompare) {
    // Lengths run from empty to 40000 bytes and include an 8-byte and a 9-byte text and a
    // multibyte UTF-8 one, so copies, moves and assignment are checked on short and long text
    // alike.
    const std::string texts[] = {"", "12345678", "123456789", "办公用A4复印纸 A4 70g 500张/包", std::string(40000, 'x')};
    for (const std::string& text : texts) {
        const TLineValue original = TLineValue::Text(text);
        TLineValue copy = original;
        EXPECT_EQ(copy, original);
        EXPECT_EQ(copy.AsTextValue(), text);
        TLineValue moved = std::move(copy);
        EXPECT_EQ(moved.AsTextValue(), text);
        EXPECT_TRUE(copy.IsEmpty());   // NOLINT: a moved-from value is empty
        TLineValue assigned = TLineValue::Integer(3);
        assigned = original;
        EXPECT_EQ(assigned, original);
        const TLineValue& self = assigned;
        // Self-assignment through a reference must keep the text, long or short.
        assigned = self;
        EXPECT_EQ(assigned.ToText(), text);
        assigned = TLineValue::Text("other");
        EXPECT_EQ(assigned.ToText(), "other");
        EXPECT_NE(assigned, original);
    }
    // Values of different kinds never compare equal, even with the same number, and an empty value
    // differs from empty text.
    EXPECT_NE(TLineValue::Integer(5), Cur(5));
    EXPECT_EQ(TLineValue::Float(0.5), TLineValue::Float(0.5));
    EXPECT_EQ(TLineValue(), TLineValue());
    EXPECT_NE(TLineValue(), Txt(""));
}

namespace {

// Records each notification by name so a test can check the order of calls.
struct RecordingObserver : TLineTableObserver {
    std::vector<std::string> calls;
    void BeginReset() override { calls.push_back("begin"); }
    void EndReset() override { calls.push_back("end"); }
    void CaptionsChanged() override { calls.push_back("captions"); }
    void BestFitColumns() override { calls.push_back("fit"); }
};

} // namespace

// A count change alone is one reset. Inside BeginUpdate/EndUpdate, the two value sets and the
// count change give a single begin/end pair, and after that best fit and a caption change each
// notify once.
TEST(LineTable, ViewFollowsInResetsAndABatchIsOneReset) {
    TLineTable table;
    RecordingObserver view;
    table.SetObserver(&view);
    table.SetRecordCount(2);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"begin", "end"}));

    view.calls.clear();
    table.BeginUpdate();
    table.SetValue(0, liName, Txt("a"));
    table.SetValue(1, liName, Txt("b"));
    table.SetRecordCount(5);
    table.EndUpdate();
    table.ApplyBestFit();
    table.SetCaption(liPrice, "单价(不含税)");
    EXPECT_EQ(view.calls, (std::vector<std::string>{"begin", "end", "fit", "captions"}));
    EXPECT_EQ(table.Caption(liPrice), "单价(不含税)");
}

// Captions come in column index order; the column table also fixes each column's internal name,
// its kind and whether it shows two decimals.
TEST(LineTable, ColumnsAsTheGridShowsThem) {
    const char* captions[] = {"序号", "商品名称", "规格型号", "计量单位", "数量", "单价(含税)", "金额(含税)",
                              "税率", "税收分类编码", "企业自编码", "是否使用优惠政策", "零税率标识",
                              "优惠政策说明", "差额税计算扣除额"};
    TLineTable table;
    for (int i = 0; i < kLineColumnCount; ++i) EXPECT_EQ(table.Caption(i), captions[i]);
    EXPECT_STREQ(kLineColumns[liPrice].Name, "GridView1Column10");
    EXPECT_EQ(kLineColumns[liAmount].Kind, TLineValueKind::Currency);
    EXPECT_TRUE(kLineColumns[liAmount].TwoDecimals);
    EXPECT_EQ(kLineColumns[liDeduction].Kind, TLineValueKind::Float);
}
