// libFuzzer target for the road of encrypted Office Open XML workbooks: the input is read as a
// workbook file, so a compound file holding EncryptionInfo and EncryptedPackage is parsed,
// its key derived with the default password and, where that opens it, decrypted, checked and
// read as .xlsx. Seeds: tests/fixtures/encrypted (agile-default.xlsx opens with the default).
#include "ReadWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tessaly::fuzz::ReadWorkbookAndEveryCell(data, size);
}
