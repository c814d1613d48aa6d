#pragma once
// Entry points of the BIFF (.xls) reader.

#include <string>

#include "workbook/XLSReadResult.h"

namespace tessaly {

class TStream;
class TWbManager;
class TXLSStream;

struct TBiffReadOptions {
    // The password of an encrypted workbook; empty: the default passwords are tried.
    std::u16string Password;
};

// Reads the workbook file (a compound document, or a bare BIFF2-BIFF4 file) into the cleared
// workbook data. Failures are exceptions.
// `password` opens an encrypted workbook; empty: only the default passwords are tried.
TXLSReadResult ReadBiffWorkbookFile(TWbManager& workbook, const std::string& fileName, const std::u16string& password = {});
// The same for a compound document held in a stream (not owned).
TXLSReadResult ReadBiffWorkbookStream(TWbManager& workbook, TStream& stream, const std::u16string& password = {});
// Reads an opened workbook stream to its end.
TXLSReadResult ReadBiffWorkbook(TWbManager& workbook, TXLSStream& stream, const TBiffReadOptions& options);

} // namespace tessaly
