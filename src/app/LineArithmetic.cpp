/*
 * Computes line tax, line amounts with and without tax, running invoice totals, and the export's
 * unrounded values without tax. The tax is rounded once per line, and the totals add each line's
 * amount and its rounded tax in a fixed order of operations.
 */
#include "app/LineArithmetic.h"

#include "app/NumberTexts.h"

namespace tessaly {

long double LineTax(long double amount, long double rate, bool taxInclusive) {
    // The argument of the rounding is a 64-bit number.
    const long double exact = taxInclusive ? (amount / (rate + 1)) * rate : amount * rate;
    return RoundToDecimals(static_cast<double>(exact), 2);
}

long double LineAmountWithTax(long double amount, long double rate, bool taxInclusive) {
    return taxInclusive ? amount : amount + LineTax(amount, rate, taxInclusive);
}

long double LineAmountWithoutTax(long double amount, long double rate, bool taxInclusive) {
    return taxInclusive ? amount - LineTax(amount, rate, taxInclusive) : amount;
}

void TInvoiceTotals::AddLine(long double amount, long double rate, bool taxInclusive) {
    AddTaxedLine(amount, LineTax(amount, rate, taxInclusive), taxInclusive);
}

void TInvoiceTotals::AddTaxedLine(long double amount, long double tax, bool taxInclusive) {
    if (taxInclusive) {
        WithTax = WithTax + amount;
        Tax = tax + Tax;
        // The amount is added before the tax is taken off; changing the grouping can change the
        // extended result in its last bits.
        WithoutTax = (WithoutTax + amount) - tax;
    } else {
        WithTax = (WithTax + amount) + tax;
        Tax = tax + Tax;
        WithoutTax = WithoutTax + amount;
    }
}

long double ExportValueWithoutTax(long double value, long double rate, bool taxInclusive) {
    // Tax-inclusive 113 at 0.13 gives 100; the result is not rounded.
    return taxInclusive ? value / (rate + 1) : value;
}

} // namespace tessaly
