#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ErrorMessages.h"
#include "app/InvoiceFileBuilder.h"

using namespace tessaly;

namespace {

// Ten goods lines; `name` and `rate` replace a line's name or rate where given.
TLineTable TenLines(int blankName = -1, int controlCharacter = -1, int notANumber = -1) {
    TLineTable lines;
    lines.SetRecordCount(10);
    for (int i = 0; i < 10; ++i) {
        lines.SetValue(i, liName, TLineValue::Text(i == blankName          ? " "
                                                   : i == controlCharacter ? "硒鼓\x01"
                                                                           : "商品" + std::to_string(i)));
        lines.SetValue(i, liModel, TLineValue::Text("M-" + std::to_string(i)));
        lines.SetValue(i, liUnit, TLineValue::Text("个"));
        lines.SetValue(i, liQuantity, TLineValue::Integer(i + 1));
        lines.SetValue(i, liPrice, TLineValue::Float(12.35 * (i + 1)));
        lines.SetValue(i, liAmount, TLineValue::Float(12.35 * (i + 1) * (i + 1)));
        lines.SetValue(i, liRate, i == notANumber ? TLineValue::Text("13%") : TLineValue::Float(0.13));
        lines.SetValue(i, liTaxCode, TLineValue::Text("1090511030000000000"));
    }
    return lines;
}

std::vector<TInvoicePart> Parts(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<TInvoicePart> parts;
    for (const auto& [first, end] : ranges) parts.push_back({first, end, {}});
    return parts;
}

std::string Joined(const TInvoiceFileText& file) {
    std::string bytes;
    for (const std::string& piece : file.Pieces) bytes += piece;
    return bytes;
}

const TInvoiceFields kFields{"杭州青禾贸易有限公司", "91330106MA2B3C4D5D", "", "", "王芳", "李强", "33.0"};

} // namespace

// Built in pieces side by side, the file is the one built in one piece, wherever the pieces
// meet: inside an invoice, between invoices, next to an empty invoice or one that ends early.
TEST(InvoiceFileBuilder, PiecesMakeTheSameFileAsOnePiece) {
    const std::vector<std::vector<TInvoicePart>> layouts = {
        Parts({{0, 10}}),
        Parts({{0, 3}, {3, 3}, {3, 5}, {5, 9}, {9, 10}}),
        Parts({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}}),
        Parts({{0, 0}, {0, 10}, {10, 10}}),
        Parts({}),
    };
    for (const int blankName : {-1, 7}) {
        const TLineTable lines = TenLines(blankName);
        for (size_t layout = 0; layout < layouts.size(); ++layout) {
            const TInvoiceFileText whole = BuildInvoiceFile(lines, true, kFields, layouts[layout], 1);
            ASSERT_TRUE(whole.Refusal.empty());
            ASSERT_EQ(whole.Pieces.size(), 1u);
            for (size_t pieces = 2; pieces <= 4; ++pieces) {
                SCOPED_TRACE(testing::Message() << "layout " << layout << ", " << pieces << " pieces, blank name "
                                                << blankName);
                const TInvoiceFileText pieced = BuildInvoiceFile(lines, true, kFields, layouts[layout], pieces);
                EXPECT_TRUE(pieced.Refusal.empty());
                EXPECT_EQ(Joined(pieced), whole.Pieces[0]);
                // Handed on piece by piece as they are made: the same bytes in the same order.
                std::string handed;
                const TInvoiceFileText streamed = BuildInvoiceFile(
                    lines, true, kFields, layouts[layout], pieces, [&](std::string_view bytes) { handed += bytes; });
                EXPECT_TRUE(streamed.Refusal.empty());
                EXPECT_TRUE(streamed.Pieces.empty());
                EXPECT_EQ(handed, whole.Pieces[0]);
            }
        }
    }
}

// The first problem in the file's order decides, whichever piece meets it.
TEST(InvoiceFileBuilder, TheFirstProblemInTheFileDecides) {
    const auto parts = Parts({{0, 4}, {4, 10}});
    for (size_t pieces = 1; pieces <= 4; ++pieces) {
        SCOPED_TRACE(testing::Message() << pieces << " pieces");
        // A control character in line 9 alone.
        std::string handed;
        const TInvoiceFileText refused = BuildInvoiceFile(TenLines(-1, 8), true, kFields, parts, pieces,
                                                          [&](std::string_view bytes) { handed += bytes; });
        EXPECT_TRUE(refused.Pieces.empty());
        EXPECT_NE(refused.Refusal.find("开票清单的第 9 行"), std::string::npos) << refused.Refusal;
        EXPECT_EQ(handed.find("商品9"), std::string::npos);   // nothing from the refused line on handed on
        // A rate that is no number in line 9 alone, and after a refused line 2.
        EXPECT_THROW(BuildInvoiceFile(TenLines(-1, -1, 8), true, kFields, parts, pieces), EPlacedError);
        const TInvoiceFileText first = BuildInvoiceFile(TenLines(-1, 1, 8), true, kFields, parts, pieces);
        EXPECT_NE(first.Refusal.find("开票清单的第 2 行"), std::string::npos) << first.Refusal;
    }
}
