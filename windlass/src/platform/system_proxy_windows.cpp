/*
 * Reads the current user's manual proxy through WinHTTP and copies it into UTF-8 settings.
 * IeProxyConfig owns the strings the call allocates and frees them on every return path; the
 * narrowed copies outlive it.
 */
#include <windows.h>
#include <winhttp.h>

#include "platform/system_proxy.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {
namespace {

// The strings of the configuration belong to the caller, who frees them with GlobalFree.
struct IeProxyConfig {
    // Starts with null pointers, so the destructor can tell which strings were never filled in.
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    IeProxyConfig() = default;
    // A copy would free the same strings twice.
    IeProxyConfig(const IeProxyConfig&) = delete;
    IeProxyConfig& operator=(const IeProxyConfig&) = delete;
    ~IeProxyConfig() {
        for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
            if (text != nullptr) GlobalFree(text);
        }
    }
};

}  // namespace

std::optional<ProxySettings> user_proxy_settings() {
    IeProxyConfig ie;
    if (!WinHttpGetIEProxyConfigForCurrentUser(&ie.config)) return std::nullopt;
    if (ie.config.lpszProxy == nullptr || *ie.config.lpszProxy == L'\0') return std::nullopt;
    ProxySettings settings;
    settings.servers = windows::narrow(ie.config.lpszProxy);
    if (ie.config.lpszProxyBypass != nullptr) {
        settings.bypass = windows::narrow(ie.config.lpszProxyBypass);
    }
    return settings;
}

}  // namespace windlass::platform
