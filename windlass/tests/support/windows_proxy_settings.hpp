#pragma once
// Windows only: sets the current user's manual proxy in the Internet Settings for the life
// of the object, then puts back what was there. The settings live in the binary value
// Connections\DefaultConnectionSettings, as the system's own dialog writes them.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace windlass::test_support {

class ScopedUserProxy {
  public:
    ScopedUserProxy(const std::string& servers, const std::string& bypass) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key_, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            saved_.emplace(size);
            RegQueryValueExW(key_, kValue, nullptr, &type, saved_->data(), &size);
        }
        std::vector<std::uint8_t> blob;
        auto add_dword = [&blob](std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                blob.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        };
        auto add_text = [&](const std::string& text) {
            add_dword(static_cast<std::uint32_t>(text.size()));
            blob.insert(blob.end(), text.begin(), text.end());
        };
        add_dword(0x46);       // the format's version
        add_dword(1);          // a change counter
        add_dword(0x1 | 0x2);  // direct connections allowed, manual proxy set
        add_text(servers);
        add_text(bypass);
        add_text("");  // no automatic configuration script
        blob.resize(blob.size() + 32);
        ok_ = RegSetValueExW(key_, kValue, 0, REG_BINARY, blob.data(),
                             static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
    }
    ScopedUserProxy(const ScopedUserProxy&) = delete;
    ScopedUserProxy& operator=(const ScopedUserProxy&) = delete;
    ~ScopedUserProxy() {
        if (key_ == nullptr) return;
        if (saved_) {
            RegSetValueExW(key_, kValue, 0, REG_BINARY, saved_->data(),
                           static_cast<DWORD>(saved_->size()));
        } else {
            RegDeleteValueW(key_, kValue);
        }
        RegCloseKey(key_);
    }
    bool ok() const { return ok_; }

  private:
    static constexpr const wchar_t* kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
    HKEY key_ = nullptr;
    std::optional<std::vector<BYTE>> saved_;
    bool ok_ = false;
};

}  // namespace windlass::test_support
