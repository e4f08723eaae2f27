/*
 * Runs a Python HTTP server as a child process and steers it with blocking HTTP requests to its
 * /_control/ paths. The constructor waits for the port the script prints, and later calls build
 * their URLs from it. Route turns a planned answer into JSON for the route call, while count,
 * header, log_json and stats read back what the server reports. Posts throw on any status but 200,
 * and a control call throws when no answer comes. Destroying the object ends the child.
 */
#pragma once
// Starts tests/support/http_server.py on a free port of 127.0.0.1 for the life of the object
// and drives it through its control endpoints. Header-only; tests link libcurl anyway.

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "control_request.hpp"
#include "python_process.hpp"
#include "text_codecs.hpp"

namespace windlass::test_support {

// One answer of the server; fields left alone keep the server's defaults.
struct Route {
    std::string path{};
    std::optional<std::string> method{};
    std::optional<int> status{};
    std::string body{};
    std::map<std::string, std::string> headers{};
    std::optional<std::string> etag{};
    std::optional<std::string> last_modified{};
    std::optional<std::string> redirect{};
    double delay = 0;
    bool hold = false;
    int cut = 0;
    std::optional<long> cut_at{};
    int stall = 0;
    std::optional<long> stall_at{};
    double stall_seconds = 5;

    std::string json() const {
        // The path and body are always sent, the body as base64 so that arbitrary bytes survive
        // inside JSON. Other keys appear only when set: an etag holding an empty string is sent,
        // an unset one is left out. Path "/a" with status 404 gives
        // {"path":"/a","body_b64":"","status":404}.
        std::string out = "{\"path\":" + json_text(path) + ",\"body_b64\":\"" + base64(body) + "\"";
        if (method) out += ",\"method\":" + json_text(*method);
        if (status) out += ",\"status\":" + std::to_string(*status);
        if (etag) out += ",\"etag\":" + json_text(*etag);
        if (last_modified) out += ",\"last_modified\":" + json_text(*last_modified);
        if (redirect) out += ",\"redirect\":" + json_text(*redirect);
        if (delay > 0) out += ",\"delay\":" + std::to_string(delay);
        if (hold) out += ",\"hold\":true";
        if (cut > 0) out += ",\"cut\":" + std::to_string(cut);
        if (cut_at) out += ",\"cut_at\":" + std::to_string(*cut_at);
        if (stall > 0) {
            out += ",\"stall\":" + std::to_string(stall) +
                   ",\"stall_seconds\":" + std::to_string(stall_seconds);
        }
        if (stall_at) out += ",\"stall_at\":" + std::to_string(*stall_at);
        if (!headers.empty()) {
            out += ",\"headers\":{";
            bool first = true;
            for (const auto& [name, value] : headers) {
                if (!first) out += ',';
                first = false;
                out += json_text(name) + ":" + json_text(value);
            }
            out += '}';
        }
        return out + "}";
    }
};

struct Stats {
    long open = 0, peak_open = 0, active = 0, peak_active = 0, held = 0, requests = 0;
};

class TestServer {
  public:
    TestServer() {
        std::filesystem::path script =
            std::filesystem::path(WINDLASS_TEST_DATA).parent_path().parent_path() / "support" /
            "http_server.py";
        process_.emplace(script, std::vector<std::string>{});
        // Blocks until the script prints its first line. If it ends without one, the empty text
        // parses as 0 and the check below throws; process_ is already a complete member by then,
        // so its destructor still cleans up the child.
        port_ = std::atoi(process_->next_line().value_or("").c_str());
        if (port_ <= 0) throw std::runtime_error("the test server gave no port");
    }

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    void route(const Route& route) { post("/_control/route", route.json()); }
    void config(const std::string& json) { post("/_control/config", json); }
    void serve_folder(const std::filesystem::path& root, bool etag, bool last_modified) {
        // The folder goes through server_path because the script may see paths under other names
        // than this program does, as under Wine.
        config("{\"root\":" + json_text(server_path(root)) +
               ",\"file_etag\":" + (etag ? "true" : "false") +
               ",\"file_last_modified\":" + (last_modified ? "true" : "false") + "}");
    }
    void release(std::string_view path) {
        post("/_control/release", "{\"path\":" + json_text(path) + "}");
    }
    void release_all() { post("/_control/release", "{}"); }
    void reset() { post("/_control/reset", "{}"); }

    long count(std::string_view path) {
        return std::atol(get("/_control/count?path=" + escape(path)).second.c_str());
    }
    // Header `name` of the index-th request to `path` (negative: from the end).
    std::optional<std::string> header(std::string_view path, std::string_view name,
                                      int index = -1) {
        auto [status, body] = get("/_control/header?path=" + escape(path) +
                                  "&name=" + escape(name) + "&index=" + std::to_string(index));
        // A status other than 200 becomes an empty optional, so a header sent with an empty value
        // ("") stays distinct from one the server did not find.
        if (status != 200) return std::nullopt;
        return body;
    }
    std::string log_json() { return get("/_control/log").second; }
    Stats stats() {
        Stats out;
        std::string text = get("/_control/stats").second;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            // Steps past the line end; after a last line without one this exceeds the size and
            // ends the loop. A line "peak_open 3" splits at its space into the name and 3; unknown
            // names are ignored, and counters not mentioned stay 0.
            at = end + 1;
            auto space = line.find(' ');
            if (space == std::string::npos) continue;
            std::string name = line.substr(0, space);
            long value = std::atol(line.c_str() + space + 1);
            if (name == "open") out.open = value;
            if (name == "peak_open") out.peak_open = value;
            if (name == "active") out.active = value;
            if (name == "peak_active") out.peak_active = value;
            if (name == "held") out.held = value;
            if (name == "requests") out.requests = value;
        }
        return out;
    }

    // Polls until `done()` or the time is up; gives the last answer of done().
    template <class F>
    bool wait_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the clock, so done() runs at least once even with a zero
        // limit. The limit is not checked while done() itself runs.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

  private:
    static std::string escape(std::string_view text) {
        std::string out;
        for (char c : text) {
            // Without the cast a negative char would widen to FFFFFFC3 and be truncated to "%FF"
            // in the buffer; with it "é" in UTF-8 becomes "%C3%A9". Escaping "&", "=" and "%"
            // keeps a value from splitting the query string.
            auto u = static_cast<unsigned char>(c);
            if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                c == '/' || c == '-' || c == '_' || c == '.') {
                out += c;
            } else {
                // Holds a percent sign, two hex digits and the terminator.
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", u);
                out += buffer;
            }
        }
        return out;
    }

    // The pointer chooses the method: null sends a GET, a body sends a POST.
    std::pair<long, std::string> request(const std::string& path, const std::string* body) {
        return control_request(url(path), body);
    }

    void post(const std::string& path, const std::string& body) {
        auto [status, text] = request(path, &body);
        if (status != 200) throw std::runtime_error("control refused: " + text);
    }
    std::pair<long, std::string> get(const std::string& path) { return request(path, nullptr); }

    // Optional because the script's path is worked out in the constructor body, and a
    // PythonProcess can be neither default-constructed nor copied, so it is emplaced.
    std::optional<PythonProcess> process_;
    int port_ = 0;
};

}  // namespace windlass::test_support
