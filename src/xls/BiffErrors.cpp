#include "xls/BiffErrors.h"

#include "core/Exception.h"

namespace tessaly {

void TXLSErrorManager::Error(int code, const std::string& text) {
    lastError_ = code;
    ++errorCount_;
    // Every numbered error is about encryption: a password is needed, the one given is wrong,
    // or the kind of encryption is one this reader cannot decrypt.
    const TErrorKind kind = code == kErrPasswordMissing ? TErrorKind::PasswordNeeded
                            : code == kErrPasswordWrong ? TErrorKind::PasswordWrong
                                                        : TErrorKind::EncryptedWorkbook;
    throw Exception("E" + std::to_string(code) + ": " + text, kind);
}

} // namespace tessaly
