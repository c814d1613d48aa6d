#include "app/InvoiceSplit.h"

#include "app/NumberTexts.h"

namespace tessaly {

namespace {

// The amount and rate of a line as the import counted them: the import rounds the amount to a
// 64-bit number with two decimals, which the table keeps as currency (the nearest 64-bit number
// to the currency's decimal is that number again), and it counts the rate as a 64-bit number.
bool ImportedValues(const TLineTable& lines, int record, long double& amount, long double& rate) {
    const TLineValue& a = lines.Value(record, liAmount);
    if (a.Kind() == TLineValueKind::Currency) {
        amount = static_cast<double>(a.AsCurrency().Scaled) / 10000.0;
    } else {
        long double value = 0;
        if (!TryStrToFloat(a.ToText(), value)) return false;
        amount = static_cast<double>(value);
    }
    const TLineValue& r = lines.Value(record, liRate);
    long double value = 0;
    const std::string rateText = r.Kind() == TLineValueKind::Text ? std::string(r.AsTextValue()) : r.ToText();
    if (!TryStrToFloat(rateText, value)) return false;
    rate = static_cast<double>(value);
    return true;
}

} // namespace

bool AboveLimitToTheCent(long double total, long double limit) {
    if (total <= limit) return false;   // also to the cent: rounding does not cross a whole limit
    long double shown = 0;
    return TryStrToFloat(FormatTwoDecimals(total), shown) && shown > limit;
}

TInvoicePlan PlanInvoices(const TLineTable& lines, bool taxInclusive, long double limit) {
    TInvoicePlan plan;
    const int end = SalesListEnd(lines);
    plan.Parts.push_back(TInvoicePart{0, end, {}});
    if (limit <= 0) return plan;

    for (int i = 0; i < end; ++i) {
        long double amount = 0;
        long double rate = 0;
        if (!ImportedValues(lines, i, amount, rate)) break;
        const long double tax = LineTax(amount, rate, taxInclusive);
        TInvoiceTotals line;
        line.AddTaxedLine(amount, tax, taxInclusive);
        if (AboveLimitToTheCent(line.WithoutTax, limit)) {
            plan.Parts.clear();
            plan.OverLimitRecord = i;
            plan.OverLimitAmount = line.WithoutTax;
            return plan;
        }
        TInvoicePart& current = plan.Parts.back();
        TInvoiceTotals grown = current.Totals;
        grown.AddTaxedLine(amount, tax, taxInclusive);
        if (i > current.First && AboveLimitToTheCent(grown.WithoutTax, limit)) {
            current.End = i;
            plan.Parts.push_back(TInvoicePart{i, end, line});
        } else {
            current.Totals = grown;
        }
    }
    return plan;
}

} // namespace tessaly
