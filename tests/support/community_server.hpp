#pragma once
// Starts tests/support/community_server.py once per test program (on first use) and
// drives it through its control endpoints. Header-only; it needs libcurl and
// QUORVALE_TEST_SUPPORT (the folder of the script) at compile time.
//
//   auto& server = quorvale::test_support::community_server();
//   server.reset();
//   config.server_url = server.base_url();
//   config.extra_ca_file = server.ca_file();

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../../windlass/tests/support/control_request.hpp"
#include "../../windlass/tests/support/python_process.hpp"
#include "../../windlass/tests/support/test_env.hpp"
#include "../../windlass/tests/support/text_codecs.hpp"

namespace quorvale::test_support {

using windlass::test_support::base64;

// Standard Base64 (as the server's log holds bodies) back to bytes.
inline std::string unbase64(std::string_view text) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Digits enter at the low end and a byte leaves whenever 8 bits are waiting. For "TWE=", T and
    // W (19, 22) give 12 bits, of which the top 8 are 77, "M"; E (4) joins the 4 left over and
    // yields 97, "a". The "=" is no digit and ends the loop, and the 2 spare bits are dropped.
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        auto digit = kDigits.find(c);
        if (digit == std::string_view::npos) break;
        value = (value << 6 | static_cast<unsigned>(digit)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xff);
        }
    }
    return out;
}

// `text` as a JSON string.
inline std::string json_string(std::string_view text) {
    return windlass::test_support::json_text(text);
}

class CommunityServer {
  public:
    CommunityServer() {
        folder_ = windlass::test_support::make_temp_folder("quorvale-community-");
        std::filesystem::path script =
            std::filesystem::path(QUORVALE_TEST_SUPPORT) / "community_server.py";
        // The relay that runs the script under Wine is the core's.
        process_.emplace(
            script, std::vector<std::string>{windlass::test_support::server_path(folder_), host()},
            std::filesystem::path(QUORVALE_TEST_SUPPORT) / ".." / ".." / "windlass" / "tests" /
                "support");
        std::string line = process_->next_line().value_or("");
        if (std::sscanf(line.c_str(), "%d %d %d", &https_port_, &http_port_, &other_port_) != 3) {
            process_.reset();
            throw std::runtime_error("the community server gave no ports");
        }
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }

    ~CommunityServer() {
        process_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    CommunityServer(const CommunityServer&) = delete;
    CommunityServer& operator=(const CommunityServer&) = delete;

    // "https://127.0.0.1:PORT", no trailing slash. Windows' TLS (Schannel) matches a
    // certificate by its DNS names only, so there the host is "localhost", which the
    // certificate names too.
    std::string base_url() const { return "https://" + host() + ":" + std::to_string(https_port_); }
    // The same server over plain HTTP.
    std::string http_base_url() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
    // A second HTTPS server, another host to the client (its own port, and natively its
    // own name too), which answers as the first does: the target of a redirect that must
    // not be followed. Its requests are logged with "server": "other".
    std::string other_base_url() const {
        return "https://localhost:" + std::to_string(other_port_);
    }
    static std::string host() {
#ifdef _WIN32
        return "localhost";
#else
        return "127.0.0.1";
#endif
    }
    std::filesystem::path ca_file() const {
        return folder_ / "ca.pem";
    }

    // POST a control request; throws unless it answers 200.
    std::string control(std::string_view path, std::string_view body = "{}") {
        auto [status, text] = request("/_control/" + std::string(path), std::string(body), true);
        if (status != 200) throw std::runtime_error("control refused: " + text);
        return text;
    }
    std::string get_control(std::string_view path) {
        return request("/_control/" + std::string(path), {}, false).second;
    }

    void reset() {
        control("reset");
    }
    // The JSON list of the requests received since the last reset.
    std::string log() {
        return get_control("log");
    }
    void route(std::string_view json) {
        control("route", json);
    }
    // A fixed answer at `path` (any method unless given).
    void answer(std::string_view path, int status, std::string_view body,
                std::string_view method = {}) {
        std::string json = "{\"path\":" + json_string(path) +
                           ",\"status\":" + std::to_string(status) + ",\"body_b64\":\"" +
                           base64(body) + "\"";
        if (!method.empty()) json += ",\"method\":" + json_string(method);
        route(json + "}");
    }
    // A redirect at `path` (any method) to `location`, with status 302 unless given,
    // answered by the main HTTPS server only (so the other host answers that path as usual).
    void redirect(std::string_view path, std::string_view location, int status = 302) {
        route("{\"path\":" + json_string(path) + ",\"redirect\":" + json_string(location) +
              ",\"status\":" + std::to_string(status) + ",\"server\":\"main\"}");
    }

  private:
    std::pair<long, std::string> request(const std::string& path, const std::string& body,
                                         bool post) {
        return windlass::test_support::control_request(base_url() + path, post ? &body : nullptr,
                                                       ca_file().string());
    }

    std::filesystem::path folder_;
    std::optional<windlass::test_support::PythonProcess> process_;
    int https_port_ = 0;
    int http_port_ = 0;
    int other_port_ = 0;
};

// The one server of this test program, started on first use and stopped at exit.
inline CommunityServer& community_server() {
    // A static in an inline function is one object for all source files of the program. If its
    // constructor throws, the next call tries again.
    static CommunityServer server;
    return server;
}

}  // namespace quorvale::test_support
