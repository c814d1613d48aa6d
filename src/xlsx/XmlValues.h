#pragma once
// Conversions of the value texts found in .xlsx parts: integers, numbers and booleans (never
// through the user's locale), cell references and areas, ISO 8601 dates to serial numbers, and
// the _xHHHH_ escapes of cell texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/Types.h"

namespace tessaly {

// Surrounding XML white space is allowed; a leading '+' too. False when the text is not one.
bool ParseXmlInt(std::string_view text, int64_t& value);
// '.' is the decimal separator; exponents allowed; infinities and NaN are not numbers.
bool ParseXmlDouble(std::string_view text, double& value);
// A cell's number: short decimals on a fast exact road, everything else as ParseXmlDouble.
bool ParseNumberText(std::string_view text, double& value);
// A shared-string index; 0 when the text is not an integer.
int64_t ParseIndexText(std::string_view text);
// "true"/"1" and "false"/"0" in any letter case; anything else gives `defaultValue`.
bool ParseXmlBool(std::string_view text, bool defaultValue);

// "B2", "$B$2": column and row, 0-based, inside 0..16383 and 0..1048575.
bool ParseCellRef(std::string_view text, int32_t& col, int32_t& row);
// "A1:C3" or a single reference (equal corners); a sheet name before '!' is dropped. The
// corners are put in order.
bool ParseCellArea(std::string_view text, TXLSCellArea& area);

// An ISO 8601 date, date-time or time as the serial number it stands for: days since the
// workbook's epoch (1899-12-30 with the 1900 leap-year quirk, or 1904-01-01), the time as the
// fraction of a day. A time zone suffix is ignored (spreadsheet times have none).
bool ParseIsoDateSerial(std::string_view text, bool date1904, double& serial);

// Decodes the escapes _xHHHH_ of a text (ST_Xstring) from `from` on, in place: each stands for
// the UTF-16 code unit HHHH (x and the hex digits in either case, as other readers take them),
// so _x005F_ is an escaped underscore and _x005F_x0030_ reads "_x0030_". A high surrogate counts
// only with a low one escaped right after it; an unpaired surrogate and anything that is not
// four hex digits stay as written.
void DecodeXStringEscapes(std::u16string& text, size_t from = 0);

} // namespace tessaly
