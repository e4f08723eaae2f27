#include "download/client.hpp"

#include <atomic>

namespace windlass::download {
namespace {

std::atomic<bool> fail_next_build{false};
// Read afresh on each stall_timeout() call, so a change also reaches a client that is already
// built.
std::atomic<long> stall_seconds{60};

// A server that accepts nothing within this time is as good as absent.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 10;
// Bigger than libcurl's 16 KiB default: fewer callbacks and writes for large files.
constexpr long kReceiveBuffer = 128 * 1024;

// Filled once and then only read, so the common path takes no lock; the mutex serialises
// the builds.
std::mutex build_mutex;
// Points to a heap-allocated shared_ptr that only reset_http_client() deletes. Nothing destroys it
// at exit, so static destructors cannot pull the client away from a running thread.
std::atomic<std::shared_ptr<HttpClient>*> cell{nullptr};

}  // namespace

HttpClient::~HttpClient() {
    // Must run in the destructor's body: cleanup can call the lock callbacks, and the mutexes are
    // destroyed only after the body ends. The pointer is null when curl_share_init failed.
    if (share_ != nullptr) curl_share_cleanup(share_);
}

// The access kind is ignored, so even shared reads exclude each other. unlock() must map each kind
// of data to the same mutex as here. The default case takes whatever else libcurl locks, such as
// its own lock on the share object.
void HttpClient::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    auto* client = static_cast<HttpClient*>(self);
    switch (data) {
        case CURL_LOCK_DATA_DNS:
            client->dns_mutex_.lock();
            break;
        case CURL_LOCK_DATA_SSL_SESSION:
            client->ssl_mutex_.lock();
            break;
        default:
            client->other_mutex_.lock();
            break;
    }
}

void HttpClient::unlock(CURL*, curl_lock_data data, void* self) {
    auto* client = static_cast<HttpClient*>(self);
    switch (data) {
        case CURL_LOCK_DATA_DNS:
            client->dns_mutex_.unlock();
            break;
        case CURL_LOCK_DATA_SSL_SESSION:
            client->ssl_mutex_.unlock();
            break;
        default:
            client->other_mutex_.unlock();
            break;
    }
}

void HttpClient::configure(CURL* easy) const {
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Nothing but HTTP, also where a redirect points.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being contacted.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
}

void HttpClient::use_system_proxy(CURL* easy, std::string_view url) const {
    if (auto proxy = platform::settings_proxy_for_url(system_proxy_, url)) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
    }
}

std::chrono::steady_clock::duration HttpClient::stall_timeout() const {
    return std::chrono::seconds(stall_seconds.load(std::memory_order_relaxed));
}

std::expected<std::shared_ptr<HttpClient>, InternalError> build_http_client() {
    // The exchange clears the flag as it reads it, so one request fails exactly one build.
    if (fail_next_build.exchange(false)) {
        return std::unexpected(InternalError("cannot build the HTTP client (made to fail)"));
    }
    // Safe to repeat: libcurl counts the calls.
    if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        return std::unexpected(
            InternalError(fmt::format("cannot initialise libcurl: {}", curl_easy_strerror(code))));
    }
    // The constructor is private and open to this friend only, which rules out make_shared.
    std::shared_ptr<HttpClient> client(new HttpClient());
    client->share_ = curl_share_init();
    if (client->share_ == nullptr) {
        return std::unexpected(InternalError("cannot create the shared HTTP cache"));
    }
    curl_share_setopt(client->share_, CURLSHOPT_LOCKFUNC, &HttpClient::lock);
    curl_share_setopt(client->share_, CURLSHOPT_UNLOCKFUNC, &HttpClient::unlock);
    // libcurl keeps this raw address for the callbacks, so the client must stay where it is; it
    // lives on the heap and cannot be copied.
    curl_share_setopt(client->share_, CURLSHOPT_USERDATA, client.get());
    curl_share_setopt(client->share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(client->share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    client->system_proxy_ = platform::user_proxy_settings();
    return client;
}

std::expected<std::shared_ptr<HttpClient>, InternalError> http_client() {
    if (auto* held = cell.load(std::memory_order_acquire)) return *held;
    // Holding the lock through the build makes a concurrent caller wait, then look again.
    std::lock_guard lock(build_mutex);
    if (auto* held = cell.load(std::memory_order_acquire)) return *held;
    auto built = build_http_client();
    // The release store pairs with the acquire loads above, so a thread that sees the pointer also
    // sees a fully built client.
    if (built) cell.store(new std::shared_ptr<HttpClient>(*built), std::memory_order_release);
    return built;
}

namespace testing {

void fail_next_client_build() {
    fail_next_build = true;
}

void reset_http_client() {
    std::lock_guard lock(build_mutex);
    // Drops only the cell's reference; a caller still holding a shared_ptr keeps the old client
    // alive.
    delete cell.exchange(nullptr, std::memory_order_acq_rel);
}

void set_stall_timeout(std::chrono::seconds timeout) {
    stall_seconds = timeout.count() < 1 ? 1L : static_cast<long>(timeout.count());
}

}  // namespace testing

}  // namespace windlass::download
