#pragma once
// Cutting a sales list into invoices that each stay within the invoice limit without tax, for an
// invoice file that holds several invoices. Lines stay whole and in sheet order: an invoice takes
// lines while its total without tax stays within the limit, and the first line that would push
// it over starts the next one.

#include <vector>

#include "app/LineArithmetic.h"
#include "app/LineTable.h"

namespace tessaly {

// One invoice of the file: the records [First, End) of the line table, and their totals.
struct TInvoicePart {
    int First = 0;
    int End = 0;
    TInvoiceTotals Totals;
};

struct TInvoicePlan {
    std::vector<TInvoicePart> Parts;
    // A line whose amount without tax alone is above the limit: no plan (Parts is empty).
    int OverLimitRecord = -1;
    long double OverLimitAmount = 0;   // that line's amount without tax
};

// Whether a total lies above the limit as its two-decimal text shows it: sums of amounts in base
// 2 can lie a hair above a limit they equal.
bool AboveLimitToTheCent(long double total, long double limit);

// Cuts the list (the records up to the first without a goods name) into invoices within
// `limit`; a limit of 0 or less gives one invoice. Each invoice's totals are the import's
// arithmetic over its own lines: the amount as the table holds it, the rate read from its text.
// A line whose amount or rate is not a number stops the cutting (the export refuses that line);
// it and the lines after it stay in the invoice being filled.
TInvoicePlan PlanInvoices(const TLineTable& lines, bool taxInclusive, long double limit);

} // namespace tessaly
