#include "xls/BiffErrors.h"

#include "core/Exception.h"

namespace tessaly {

void TXLSErrorManager::Error(int code, const std::string& text) {
    lastError_ = code;
    ++errorCount_;
    // Every numbered error is about encryption: the workbook needs a password.
    throw Exception("E" + std::to_string(code) + ": " + text, TErrorKind::EncryptedWorkbook);
}

} // namespace tessaly
