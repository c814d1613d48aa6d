/*
 * Reads string values from the registry through a replaceable backend. A TRegistry takes the
 * installed backend, or the system one when none is installed, when it is constructed.
 * OpenKeyReadOnly asks that backend for a key under RootKey, and ValueExists and ReadString go to
 * that key until CloseKey or the next open. On Windows the backend wraps RegOpenKeyExW and
 * RegQueryValueExW; on Linux every open fails, so every read is empty.
 */
#include "platform/Registry.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <vector>

#include "core/WindowsApi.h"
#endif

namespace tessaly::platform {

namespace {

#ifdef _WIN32

class TWindowsKey final : public TRegistryKey {
public:
    // Takes over the opened handle and closes it in the destructor.
    explicit TWindowsKey(HKEY key) : key_(key) {}
    ~TWindowsKey() override { ::RegCloseKey(key_); }

    // A value of any type counts; only the name is looked up.
    bool ValueExists(const std::string& name) const override {
        return ::RegQueryValueExW(key_, Widen(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    std::optional<std::string> ReadString(const std::string& name) const override {
        const std::wstring valueName = Widen(name);
        // The value may grow between asking for its size and reading it: ask again then.
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD type = 0;
            DWORD size = 0;
            if (::RegQueryValueExW(key_, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                return std::nullopt;
            // Only REG_SZ and REG_EXPAND_SZ are read; an expandable string comes back with its
            // variables unexpanded.
            if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
            // One extra zeroed wchar_t beyond the reported size leaves room for a missing NUL and
            // for an odd byte count rounded down by the division: 7 bytes give 4 wchar_t, 8 bytes
            // of room.
            std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
            DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            const LSTATUS status = ::RegQueryValueExW(key_, valueName.c_str(), nullptr, &type,
                                                      reinterpret_cast<BYTE*>(buffer.data()), &bytes);
            // ERROR_MORE_DATA means the value grew since the size query; if it grows four times in
            // a row, the result is nullopt.
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
            // Stored strings need not end with a NUL, or may carry several.
            size_t length = bytes / sizeof(wchar_t);
            while (length > 0 && buffer[length - 1] == L'\0') --length;
            return Narrow(std::wstring_view(buffer.data(), length));
        }
        return std::nullopt;
    }

private:
    HKEY key_;
};

class TWindowsRegistry final : public TRegistryBackend {
public:
    std::unique_ptr<TRegistryKey> OpenKeyReadOnly(TRegistryRoot root, const std::string& key) override {
        std::string path = key;
        while (!path.empty() && path.front() == '\\') path.erase(0, 1);   // absolute from the root
        // Any root other than LocalMachine maps to the current user.
        const HKEY rootKey = root == TRegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const std::wstring widePath = Widen(path);
        // Full read access first; keys that refuse it may still allow querying values.
        for (const REGSAM access : {static_cast<REGSAM>(KEY_READ), static_cast<REGSAM>(KEY_QUERY_VALUE)}) {
            HKEY opened = nullptr;
            if (::RegOpenKeyExW(rootKey, widePath.c_str(), 0, access, &opened) == ERROR_SUCCESS)
                return std::make_unique<TWindowsKey>(opened);
        }
        return nullptr;
    }
};

#else

// Linux has no registry: no key exists.
class TNoRegistry final : public TRegistryBackend {
public:
    std::unique_ptr<TRegistryKey> OpenKeyReadOnly(TRegistryRoot, const std::string&) override { return nullptr; }
};

#endif

std::shared_ptr<TRegistryBackend> SystemRegistry() {
#ifdef _WIN32
    // Created once and kept for the program's life; every TRegistry built while no backend is
    // installed shares it.
    static const auto system = std::make_shared<TWindowsRegistry>();
#else
    static const auto system = std::make_shared<TNoRegistry>();
#endif
    return system;
}

std::shared_ptr<TRegistryBackend>& InstalledBackend() {
    static std::shared_ptr<TRegistryBackend> backend;
    return backend;
}

std::shared_ptr<TRegistryBackend> CurrentBackend() {
    const auto& installed = InstalledBackend();
    return installed ? installed : SystemRegistry();
}

} // namespace

std::shared_ptr<TRegistryBackend> SetRegistryBackend(std::shared_ptr<TRegistryBackend> backend) {
    // Returns the previously installed backend, null when there was none; installing null returns
    // to the system registry.
    return std::exchange(InstalledBackend(), std::move(backend));
}

// The backend is fixed here, so a later SetRegistryBackend does not change registries that already
// exist.
TRegistry::TRegistry() : backend_(CurrentBackend()) {}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    // Any key opened before is closed by this assignment, even when the new open fails.
    key_ = backend_->OpenKeyReadOnly(RootKey, key);
    return key_ != nullptr;
}

bool TRegistry::ValueExists(const std::string& name) const { return key_ && key_->ValueExists(name); }

std::string TRegistry::ReadString(const std::string& name) const {
    if (!key_) return {};
    // A missing or non-string value reads as an empty string, the same as an empty one.
    return key_->ReadString(name).value_or(std::string());
}

void TRegistry::CloseKey() { key_.reset(); }

} // namespace tessaly::platform
