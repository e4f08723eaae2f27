#pragma once
// One request to a fake server's control endpoints (libcurl; never through a proxy).
// Header-only; tests link libcurl anyway.

#include <curl/curl.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace windlass::test_support {

inline std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// GET, or POST of `json_body` when given; the status and the body. Throws when no answer
// came. `ca_file`: the authority to trust for an HTTPS server, if any.
inline std::pair<long, std::string> control_request(const std::string& url,
                                                    const std::string* json_body,
                                                    const std::string& ca_file = {}) {
    CURL* easy = curl_easy_init();
    std::string out;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    if (!ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out);
    curl_slist* headers = nullptr;
    if (json_body != nullptr) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, json_body->c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(json_body->size()));
    }
    CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (code != CURLE_OK) {
        throw std::runtime_error(std::string("control request failed: ") +
                                 curl_easy_strerror(code));
    }
    return {status, out};
}

}  // namespace windlass::test_support
