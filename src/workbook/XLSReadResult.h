#pragma once
// What a reader tells about a completed read, besides what it stored in the workbook data: the
// same for the .xlsx and the BIFF reader, so that the workbook component knows neither.

#include <string>
#include <vector>

#include "workbook/Types.h"

namespace tessaly {

struct TXLSReadResult {
    TExcelVersion FileVersion = xvNone;   // the format found (the BIFF generation); xvNone: not told
    std::u16string UsedPassword;          // the default password that opened an encrypted file
    std::vector<std::string> Notes;       // things read in a way worth telling (unknown code page)
};

} // namespace tessaly
