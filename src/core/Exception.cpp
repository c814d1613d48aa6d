#include "core/Exception.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "core/Format.h"

namespace tessaly {

TErrorKind ErrorKindOf(const std::exception& error) noexcept {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Kind();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return TErrorKind::OutOfMemory;
    return TErrorKind::Unknown;
}

TErrorKind FileErrorKind(int osError) noexcept {
    switch (osError) {
        case ENOENT:
        case ENOTDIR: return TErrorKind::FileNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return TErrorKind::AccessDenied;
        case EBUSY:
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return TErrorKind::FileLocked;
        case ENOSPC:
        case EFBIG:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return TErrorKind::DiskFull;
        default: return TErrorKind::Unknown;
    }
}

EListError::EListError(long long index)
    : Exception(Format("List index out of bounds (%lld)", index)) {}

EFOpenError::EFOpenError(const std::string& fileName, int osError)
    : Exception(Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(osError)),
                FileErrorKind(osError)) {}

EFCreateError::EFCreateError(const std::string& fileName, int osError)
    : Exception(Format("Cannot create file \"%s\". %s", fileName.c_str(), std::strerror(osError)),
                FileErrorKind(osError)) {}

} // namespace tessaly
