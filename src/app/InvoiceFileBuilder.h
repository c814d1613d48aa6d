#pragma once
// The invoice file's text from the line table and the typed fields: one `Fp` per invoice, every
// invoice with the same buyer and settings fields, its own goods lines numbered from 1. A file
// with one invoice and a file cut into several are written by this one function.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/InvoiceSplit.h"
#include "app/LineTable.h"

namespace tessaly {

// The fields every invoice of the file carries, as typed.
struct TInvoiceFields {
    std::string Gfmc;      // buyer name
    std::string Gfsh;      // buyer taxpayer number
    std::string Gfyhzh;    // buyer bank and account
    std::string Gfdzdh;    // buyer address and telephone
    std::string Fhr;       // reviewer
    std::string Skr;       // payee
    std::string Spbmbbh;   // product-code version
};

struct TInvoiceFileText {
    std::vector<std::string> Pieces;   // the file, GBK, in pieces to be written one after another
    std::string Refusal;   // why there is no file (then Pieces is empty): the message for the clerk
};

// Takes the file's bytes piece after piece, in order.
using TInvoiceFileSink = std::function<void(std::string_view bytes)>;

// Builds the file from the invoices `parts` (records [First, End) each; a part ends early at a
// record without goods name). A large file is made in `pieceCount` pieces side by side (0: as
// many as the processors and its size call for); the bytes do not depend on it. With a `sink`
// each piece goes to it as soon as it and the ones before it are made, and Pieces stays empty;
// a refused or failed file may have handed the pieces before the problem to it. A missing
// classification code or a text XML cannot carry refuses the file; a rate, price or amount that
// is not a number throws EPlacedError naming the cell.
TInvoiceFileText BuildInvoiceFile(const TLineTable& lines, bool taxInclusive, const TInvoiceFields& fields,
                                  const std::vector<TInvoicePart>& parts, size_t pieceCount = 0,
                                  const TInvoiceFileSink& sink = {});

} // namespace tessaly
