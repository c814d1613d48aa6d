#pragma once
// Checks of the buyer's taxpayer number and of the sales list before the export, for what the
// invoicing software is known to refuse. They only find problems; whether to go on is the
// clerk's choice. Each rule answers with a Chinese sentence naming the problem, or with nothing
// when the value is fine. Values the export itself refuses (not a number, a missing
// classification code) are left to the export's own messages.

#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class TLineTable;

// The VAT rates in force, as fractions.
constexpr const char* kVatRateTexts[] = {"0", "0.01", "0.03", "0.05", "0.06", "0.09", "0.13"};

// The check character of an 18-character unified social credit code (GB 32100-2015) is right,
// and every character is one the code uses (digits and capital letters without I, O, S, V, Z).
bool IsUnifiedSocialCreditCode(std::string_view code);

// The buyer's taxpayer number: empty (an individual), or 15, 17, 18 or 20 digits and capital
// letters; 18 characters must form a unified social credit code.
std::string TaxpayerNumberProblem(std::string_view number);
// A tax classification code as the cell holds it. The export trims it and pads it with "0" to 19
// digits: fine are 19 digits, and shorter codes that stop at the end of one of the code's levels
// (1 + 2 + 2 + ... digits: an odd count), which the padding completes. An even count means a
// digit is missing or too many; more than 19 are cut by the export.
std::string TaxCodeProblem(std::string_view code);
// A rate as the table holds it (text): one of the VAT rates in force. Text that is not a number
// is the export's to refuse.
std::string RateProblem(std::string_view rate);

// Every problem of the buyer's number and of the list's lines, in order, each naming the line
// by 序号 and the Excel cell: "序号 3（Excel 单元格 G4）：税率“0.12”不是……".
std::vector<std::string> CheckInvoiceList(const TLineTable& lines, std::string_view buyerTaxNumber);

// The problems as the question before the export lists them: at most `shown` of them, one a
// line, and how many more there are.
std::string ListProblemsText(const std::vector<std::string>& problems, size_t shown = 20);

} // namespace tessaly
