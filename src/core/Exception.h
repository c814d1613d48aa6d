#pragma once
// Failures travel as exceptions carrying a message text (UTF-8) and, where the thrower knows it,
// the kind of failure: the application turns the kind into a sentence the user can act on and
// keeps the text beneath it for support.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessaly {

enum class TErrorKind : uint8_t {
    Unknown,
    FileNotFound,        // the file, or the folder it should be in, does not exist
    AccessDenied,        // no permission, or a read-only place
    FileLocked,          // another program holds the file
    DiskFull,            // no room left (or the file grew beyond what the disk allows)
    NotAWorkbook,        // neither an Office Open XML package nor a BIFF workbook
    DamagedWorkbook,     // a workbook whose content cannot be read
    EncryptedWorkbook,   // encrypted in a way this reader cannot decrypt
    PasswordNeeded,      // encrypted with a password that is not one of the defaults, none given
    PasswordWrong,       // encrypted, and the password given does not open it
    NotANumber,          // a text that had to be a number
    OutOfMemory,         // std::bad_alloc
};

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, TErrorKind kind = TErrorKind::Unknown)
        : std::runtime_error(message), kind_(kind) {}
    TErrorKind Kind() const noexcept { return kind_; }

private:
    TErrorKind kind_;
};

// The kind of any exception: OutOfMemory for std::bad_alloc, Unknown for the others that are
// not an Exception.
TErrorKind ErrorKindOf(const std::exception& error) noexcept;

// The kind of a failed file operation by its errno value.
TErrorKind FileErrorKind(int osError) noexcept;

// An index outside an indexed list: "List index out of bounds (%d)".
class EListError : public Exception {
public:
    explicit EListError(long long index);
};

// A file that cannot be opened for reading: "Cannot open file "%s". %s".
class EFOpenError : public Exception {
public:
    EFOpenError(const std::string& fileName, int osError);
};

// A file that cannot be created or written: "Cannot create file "%s". %s".
class EFCreateError : public Exception {
public:
    EFCreateError(const std::string& fileName, int osError);
};

} // namespace tessaly
