#include "main/https_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "platform/path_text.hpp"
#include "platform/system_proxy.hpp"

namespace quorvale {

namespace {

// libcurl's global setup has to be done before the first handle is made. call_once makes clients
// created at the same time on several threads wait for a single setup.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// Lives on the stack of send, and curl hands its address back to the callbacks as `user`.
// stop_reason is set only when a callback ends the transfer, and then replaces curl's more general
// message.
struct Transfer {
    const Request* request = nullptr;
    Response* response = nullptr;
    std::size_t received = 0;
    std::optional<std::string> stop_reason;
    std::chrono::seconds timeout{};
    // Starts at construction, so the wait for the first byte is limited as well.
    Clock::time_point last_activity = Clock::now();
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;
};

// The wait for the answer, and each wait for more of the body, ends after the time-out
// with nothing moving in either direction.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& transfer = *static_cast<Transfer*>(user);
    auto now = Clock::now();
    // Any change of a counter restarts the wait, so a slow transfer that keeps moving is not
    // ended. With a time-out of 90 seconds and the last change at second 10, the first call at or
    // after second 100 returns 1, which makes curl abort.
    if (down != transfer.last_down || up != transfer.last_up) {
        transfer.last_down = down;
        transfer.last_up = up;
        transfer.last_activity = now;
        return 0;
    }
    if (now - transfer.last_activity >= transfer.timeout) {
        transfer.stop_reason = fmt::format("operation timed out after {} seconds without data",
                                           transfer.timeout.count());
        return 1;
    }
    return 0;
}

// curl takes any return value other than the number of bytes offered as a failure and stops the
// transfer; that is how the returns of 0 work.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.received += bytes;
    // A body of exactly body_limit bytes passes. The piece that crosses the limit is counted but
    // not delivered, while earlier pieces are already in the sink or the body.
    if (transfer.received > transfer.request->body_limit) {
        transfer.stop_reason =
            fmt::format("the body is larger than {} bytes", transfer.request->body_limit);
        return 0;
    }
    // With a sink, response.body stays empty. The view points into curl's buffer and is valid only
    // during the call.
    if (transfer.request->sink) {
        if (!transfer.request->sink(std::string_view(data, bytes))) {
            transfer.stop_reason = "the body could not be stored";
            return 0;
        }
    } else {
        transfer.response->body.append(data, bytes);
    }
    return bytes;
}

}  // namespace

std::string url_for_message(std::string_view url) {
    // Query and fragment are left out of messages: "/skin?x=1" becomes "/skin". With neither
    // present, find_first_of gives npos and the whole URL is kept.
    auto end = url.find_first_of("?#");
    return std::string(url.substr(0, end));
}

std::string Response::status_error() const {
    return fmt::format("HTTP status {} for {}", status, url_for_message(url));
}

std::string Response::unfollowed_redirect_error() const {
    if (!has_location) return status_error() + ", which is not an answer this request accepts";
    return status_error() + ", a redirect, which a request carrying credentials does not follow";
}

struct HttpsClient::State {
    CURL* easy = nullptr;
    Config config;
    // Read once: the user's Internet Settings on Windows, none elsewhere.
    std::optional<windlass::platform::ProxySettings> system_proxy;
    // The handle is null when curl_easy_init failed in make, which still destroys the State.
    ~State() {
        if (easy != nullptr) curl_easy_cleanup(easy);
    }
};

HttpsClient::HttpsClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because unique_ptr needs the complete State to destroy it. A client that was
// moved from has no State, so send must not be called on it.
HttpsClient::HttpsClient(HttpsClient&&) noexcept = default;
HttpsClient& HttpsClient::operator=(HttpsClient&&) noexcept = default;
HttpsClient::~HttpsClient() = default;

std::expected<HttpsClient, Error> HttpsClient::make(const Config& config) {
    global_init();
    auto state = std::make_unique<State>();
    state->easy = curl_easy_init();
    if (state->easy == nullptr) {
        return std::unexpected(Error::with_cause("cannot create the HTTPS client",
                                                 "libcurl could not make a transfer handle"));
    }
    if (config.extra_ca_file) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(*config.extra_ca_file, error)) {
            return std::unexpected(Error::with_cause(
                "cannot create the HTTPS client",
                "no CA file at " + windlass::platform::path_text(*config.extra_ca_file)));
        }
    }
    state->config = config;
    state->system_proxy = windlass::platform::user_proxy_settings();
    return HttpsClient(std::move(state));
}

std::expected<Response, std::string> HttpsClient::send(const Request& request) {
    CURL* easy = state_->easy;
    const Config& config = state_->config;
    curl_easy_reset(easy);

    Response response;
    response.url = request.url;
    Transfer transfer;
    transfer.request = &request;
    transfer.response = &response;
    transfer.timeout = config.timeout;
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string user_agent = config.user_agent();
    const long seconds = static_cast<long>(config.timeout.count());

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // No URL here carries a login; one that arrives from the server (a texture, a
    // redirect) must not make curl send it.
    curl_easy_setopt(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca_file;
    if (config.extra_ca_file) {
        ca_file = windlass::platform::path_text(*config.extra_ca_file);
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
    }
    const auto proxy =
        windlass::platform::settings_proxy_for_url(state_->system_proxy, request.url);
    if (proxy) curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
    if (config.no_proxy) curl_easy_setopt(easy, CURLOPT_NOPROXY, config.no_proxy->c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.allow_http ? "http,https" : "https");
    const Redirects redirects = request.bearer ? Redirects::None : request.redirects;
    if (redirects != Redirects::None) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         redirects == Redirects::HttpsOnly ? "https" : "http,https");
    }
    if (request.skip_error_body) curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    if (request.bearer) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
        curl_easy_setopt(easy, CURLOPT_XOAUTH2_BEARER, request.bearer->c_str());
    }
    if (request.json_body) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.json_body->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.json_body->size()));
    }
    if (request.form) {
        mime = curl_mime_init(easy);
        for (const auto& form_part : *request.form) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, form_part.name.c_str());
            curl_mime_data(part, form_part.data.data(), form_part.data.size());
            if (form_part.file_name) curl_mime_filename(part, form_part.file_name->c_str());
            if (form_part.content_type) curl_mime_type(part, form_part.content_type->c_str());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    }
    // Keep curl from waiting for "100 Continue" on bodies it sends.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method != "POST" || (!request.json_body && !request.form)) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    CURLcode code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        response.url = effective;
    }
    char* location = nullptr;
    response.has_location =
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location;
    curl_slist_free_all(headers);
    if (mime != nullptr) curl_mime_free(mime);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

    if (code == CURLE_OK) return response;
    if (code == CURLE_HTTP_RETURNED_ERROR && response.is_error_status()) return response;
    std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    if (transfer.stop_reason) detail = *transfer.stop_reason;
    // A failure after a followed redirect's status came on the way to the answer (the
    // next hop unreachable, a loop, a refused scheme): there is no answer.
    const bool redirected = redirects != Redirects::None && response.is_redirect();
    const bool redirect_refused = code == CURLE_UNSUPPORTED_PROTOCOL && redirected;
    if (response.status == 0 || redirected) {
        return std::unexpected(
            fmt::format("error sending request for {}: {}", url_for_message(request.url),
                        redirect_refused ? "a redirect to a refused scheme: " + detail : detail));
    }
    response.body_too_large = transfer.received > request.body_limit;
    response.body_error =
        fmt::format("error reading the body from {}: {}", url_for_message(response.url), detail);
    return response;
}

}  // namespace quorvale
