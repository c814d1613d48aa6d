#include "app/ListChecks.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "app/CellPlace.h"
#include "app/LineTable.h"
#include "app/NumberTexts.h"
#include "app/ParallelPieces.h"

namespace tessaly {

namespace {

constexpr size_t kTaxCodeLength = 19;
// More than this between quantity x unit price and the amount is a mistake, not rounding.
constexpr long double kProductTolerance = 0.01L;

// The 31 characters of a unified social credit code, each worth its index.
constexpr std::string_view kCreditCodeCharacters = "0123456789ABCDEFGHJKLMNPQRTUWXY";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// The rates in force as the numbers their texts read as.
const std::array<long double, std::size(kVatRateTexts)>& VatRates() {
    static const auto rates = [] {
        std::array<long double, std::size(kVatRateTexts)> values{};
        for (size_t i = 0; i < values.size(); ++i) values[i] = StrToFloat(kVatRateTexts[i]);
        return values;
    }();
    return rates;
}

bool IsVatRate(long double rate) {
    for (const long double r : VatRates())
        if (rate == r) return true;
    return false;
}

// The text of a cell of a text column (a number that reached it as its general text).
std::string TextOf(const TLineValue& value) {
    return value.Kind() == TLineValueKind::Text ? std::string(value.AsTextValue()) : value.ToText();
}

// The same without a copy where the value is text; `scratch` holds it otherwise.
std::string_view TextView(const TLineValue& value, std::string& scratch) {
    if (value.Kind() == TLineValueKind::Text) return value.AsTextValue();
    scratch = value.ToText();
    return scratch;
}

} // namespace

bool IsUnifiedSocialCreditCode(std::string_view code) {
    // Weights 3^i mod 31 of the first 17 characters; the 18th makes the sum a multiple of 31.
    static constexpr int kWeights[17] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};
    if (code.size() != 18) return false;
    int sum = 0;
    for (size_t i = 0; i < 17; ++i) {
        const size_t value = kCreditCodeCharacters.find(code[i]);
        if (value == std::string_view::npos) return false;
        sum += static_cast<int>(value) * kWeights[i];
    }
    const int check = (31 - sum % 31) % 31;
    return code[17] == kCreditCodeCharacters[static_cast<size_t>(check)];
}

std::string TaxpayerNumberProblem(std::string_view number) {
    if (number.empty()) return {};
    const std::string subject = "购货单位的纳税人识别号" + QuotedCellContent(number);
    for (const char c : number)
        if (!IsDigit(c) && !IsCapital(c)) return subject + "中有数字和大写字母以外的字符（例如空格、小写字母或全角字符）。";
    const size_t length = number.size();
    if (length != 15 && length != 17 && length != 18 && length != 20)
        return subject + "是 " + std::to_string(length) + " 位，应是15、17、18或20位。";
    if (length == 18 && !IsUnifiedSocialCreditCode(number))
        return subject + "是18位的统一社会信用代码，但校验码（最后一位）不符，可能有输错的字符，请与购货单位核对。";
    return {};
}

std::string TaxCodeProblem(std::string_view code) {
    const std::string_view trimmed = TrimmedText(code);
    if (trimmed.empty()) return "税收分类编码是空白的，开票文件中会写成19个0。";
    const auto subject = [&] { return "税收分类编码" + QuotedCellContent(trimmed); };
    for (const char c : trimmed) {
        if (IsDigit(c)) continue;
        if (trimmed.find('E') != std::string::npos)   // a code typed into a number cell: 1.01010102E18
            return subject() + "中有数字以外的字符：Excel 把按数字输入的编码变成了科学记数法，请把这一列设为文本格式后重新输入。";
        return subject() + "中有数字以外的字符。";
    }
    const size_t length = trimmed.size();
    if (length > kTaxCodeLength) return subject() + "有 " + std::to_string(length) + " 位，开票文件中只写前19位。";
    if (length % 2 == 0) return subject() + "只有 " + std::to_string(length) + " 位，应是19位。";
    return {};
}

std::string RateProblem(std::string_view rate) {
    for (const char* text : kVatRateTexts)
        if (rate == text) return {};
    long double value = 0;
    if (!TryStrToFloat(rate, value) || IsVatRate(value)) return {};
    std::string problem = "税率" + QuotedCellContent(rate) + "不是现行的增值税税率（0、0.01、0.03、0.05、0.06、0.09、0.13）。";
    if (value >= 1 && IsVatRate(value / 100)) problem += "税率要写成小数，例如13%写成0.13。";
    return problem;
}

namespace {

// The problems of the lines [first, end), in their order.
std::vector<std::string> CheckLines(const TLineTable& lines, int first, int end) {
    std::vector<std::string> problems;
    for (int i = first; i < end; ++i) {
        // A problem of the line, naming the cells it is about.
        const auto add = [&](const std::string& problem, std::initializer_list<int> items) {
            if (problem.empty()) return;
            std::string cells;
            for (const int item : items) cells += (cells.empty() ? "" : "、") + LineCellAddress(lines, i, item);
            problems.push_back("序号 " + std::to_string(LineNumberOf(lines, i)) + "（Excel 单元格 " + cells + "）：" + problem);
        };

        const TLineValue& amount = lines.Value(i, liAmount);
        if (amount.Kind() == TLineValueKind::Currency) {
            const long double a = static_cast<long double>(amount.AsCurrency().Scaled) / 10000;
            const TLineValue& quantity = lines.Value(i, liQuantity);
            const TLineValue& price = lines.Value(i, liPrice);
            long double q = 0;
            long double p = 0;
            std::string quantityScratch;
            std::string priceScratch;
            if (a == 0) {
                add("金额为0。", {liAmount});
            } else if (IsPresentValue(quantity) && IsPresentValue(price) &&
                       TryStrToFloat(TextView(quantity, quantityScratch), q) &&
                       TryStrToFloat(TextView(price, priceScratch), p) &&
                       std::fabs(q * p - a) > kProductTolerance + 1e-9L) {
                add("数量×单价（" + TextOf(quantity) + "×" + TextOf(price) + "=" + FormatTwoDecimals(q * p) + "）与金额" +
                        FormatTwoDecimals(a) + "相差超过0.01。",
                    {liQuantity, liPrice, liAmount});
            }
        }
        const TLineValue& rate = lines.Value(i, liRate);
        std::string scratch;
        if (IsPresentValue(rate)) add(RateProblem(TextView(rate, scratch)), {liRate});
        const TLineValue& code = lines.Value(i, liTaxCode);
        if (!code.IsEmpty()) add(TaxCodeProblem(TextView(code, scratch)), {liTaxCode});
    }
    return problems;
}

// Below this many lines a piece of the checks is not worth a thread.
constexpr int kLinesPerPiece = 8192;

} // namespace

std::vector<std::string> CheckInvoiceList(const TLineTable& lines, std::string_view buyerTaxNumber) {
    std::vector<std::string> problems;
    if (std::string p = TaxpayerNumberProblem(buyerTaxNumber); !p.empty()) problems.push_back(std::move(p));

    // A long list is checked in pieces side by side; the problems come in the lines' order.
    const int end = SalesListEnd(lines);
    const size_t pieceCount = PieceCount(static_cast<size_t>(end), kLinesPerPiece);
    std::vector<std::vector<std::string>> found(pieceCount);
    const auto bound = [&](size_t k) { return static_cast<int>(static_cast<size_t>(end) * k / pieceCount); };
    RunPieces(pieceCount, [&](size_t k) { found[k] = CheckLines(lines, bound(k), bound(k + 1)); });
    for (std::vector<std::string>& piece : found)
        problems.insert(problems.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
    return problems;
}

std::string ListProblemsText(const std::vector<std::string>& problems, size_t shown) {
    std::string text;
    for (size_t i = 0; i < problems.size() && i < shown; ++i) {
        if (i > 0) text += "\r\n";
        text += problems[i];
    }
    if (problems.size() > shown)
        text += "\r\n……另有 " + std::to_string(problems.size() - shown) + " 个问题没有列出。";
    return text;
}

} // namespace tessaly
