#include <windows.h>

#include <utility>

#include "platform/registry.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {
namespace {

class Key {
  public:
    explicit Key(std::string_view path) {
        // The 64-bit view, where 64-bit Java installers write, whatever this build is.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, windows::widen(path).c_str(), 0,
                          KEY_READ | KEY_WOW64_64KEY, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

}  // namespace

std::vector<std::string> registry_subkeys(std::string_view path) {
    std::vector<std::string> names;
    Key key(path);
    if (key.get() == nullptr) return names;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return names;
    }
    // Key names are at most 255 characters; the reported longest may lag behind a rename.
    std::wstring name(std::max<DWORD>(longest, 255) + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD size = static_cast<DWORD>(name.size());
        const LONG result =
            RegEnumKeyExW(key.get(), index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) break;
        names.push_back(windows::narrow(std::wstring_view(name.data(), size)));
    }
    return names;
}

std::optional<std::string> registry_string(std::string_view path, std::string_view value) {
    Key key(path);
    if (key.get() == nullptr) return std::nullopt;
    const std::wstring name = windows::widen(value);
    // The value may change between asking its size and reading it: try again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LONG result = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                             reinterpret_cast<BYTE*>(data.data()), &size);
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        // The stored string need not end with a zero, or may end with several.
        data.resize(size / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0')
            data.pop_back();
        return windows::narrow(data);
    }
    return std::nullopt;
}

}  // namespace windlass::platform
