#pragma once
// The process-wide HTTP client: libcurl's global state plus the settings and the shared
// (DNS, TLS session) cache every transfer uses. Built once on first use.

#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "download/error.hpp"
#include "platform/system_proxy.hpp"

namespace windlass::download {

inline constexpr const char* kUserAgent = "windlass/5.0.6";

class HttpClient {
  public:
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sets the options common to every request on a fresh (or reset) easy handle.
    void configure(CURL* easy) const;
    // Sends a request for `url` through the proxy of the system's settings, if they name one
    // for it and no proxy variable of the environment (which libcurl follows) applies to it.
    void use_system_proxy(CURL* easy, std::string_view url) const;
    // How long a transfer may receive nothing (answer or body) before it counts as broken.
    std::chrono::steady_clock::duration stall_timeout() const;

  private:
    friend std::expected<std::shared_ptr<HttpClient>, InternalError> build_http_client();
    HttpClient() = default;
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    CURLSH* share_ = nullptr;
    // Read once, when the client is built.
    std::optional<platform::ProxySettings> system_proxy_;
    std::mutex dns_mutex_;
    std::mutex ssl_mutex_;
    std::mutex other_mutex_;
};

// The shared client, built on first use. A failed build leaves nothing behind; the next
// call tries again.
std::expected<std::shared_ptr<HttpClient>, InternalError> http_client();

// Knobs for tests and benchmarks; they affect the whole process.
namespace testing {
// Makes the next build of the client fail.
void fail_next_client_build();
// Forgets the built client, so that the next use builds it again. Only while no other
// thread asks for the client.
void reset_http_client();
// How long a transfer may go without receiving a byte (while waiting for the answer or
// during the body) before it counts as broken. 60 s by default; whole seconds, at least 1.
void set_stall_timeout(std::chrono::seconds timeout);
}  // namespace testing

}  // namespace windlass::download
