// The file version of Windows: the fixed block of the version resource.
#include <windows.h>

#include <vector>

#include "core/WindowsApi.h"
#include "platform/FileVersion.h"

namespace tessaly::platform {

std::string GetFileVersionText(const std::string& file) {
    const std::wstring wide = Widen(file);
    DWORD ignored = 0;
    // A size of 0 means either that no version exists or that reading failed. The last error tells
    // which, so it is read before any other call.
    const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) {
        switch (::GetLastError()) {
            case ERROR_RESOURCE_DATA_NOT_FOUND:   // an executable without a version resource
            case ERROR_RESOURCE_TYPE_NOT_FOUND:
            case ERROR_RESOURCE_NAME_NOT_FOUND:
            case ERROR_RESOURCE_LANG_NOT_FOUND:
            case ERROR_BAD_EXE_FORMAT:            // no executable at all
            case ERROR_BAD_FORMAT:
                return {};
            default:
                return "-1";
        }
    }
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) return "-1";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\\" is the VS_FIXEDFILEINFO; a resource without it counts as unversioned and
    // gives an empty result.
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return {};
    // A fixed block with the wrong signature is treated as unreadable, hence "-1".
    if (fixed->dwSignature != VS_FFI_SIGNATURE) return "-1";
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

} // namespace tessaly::platform
