/*
 * Runs a Python HTTP server as a child process and lets a test steer and question it over HTTP.
 * The constructor starts the child, waits for the one line in which it reports its port, and
 * throws if no port comes; the destructor ends the child. In between, setup calls post JSON to
 * control paths and queries read the body of the answer, all through one blocking libcurl helper.
 * The platforms differ in how the child reports and is stopped: a pipe and a signal on POSIX, a
 * loopback socket on Windows.
 */
#pragma once
// Starts tests/support/http_server.py on a free port of 127.0.0.1 for the life of the object
// and drives it through its control endpoints. Header-only; tests link libcurl anyway.

#include <curl/curl.h>

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#include "text_codecs.hpp"

#ifndef _WIN32
// POSIX leaves it to the program to declare this variable; start() passes it on so that the child
// inherits the environment.
extern char** environ;
#endif

namespace windlass::test_support {

#ifdef _WIN32
// Under Wine the server is Linux's Python, started as a Unix program; elsewhere the Python
// on PATH. WINDLASS_TEST_PYTHON names another.
inline bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one of Windows does not, so its presence tells
    // the two apart.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A path as the server sees it: Wine's Unix name of a Windows path.
inline std::string server_path(const std::filesystem::path& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    // Looked up at run time because only Wine's kernel32 has it. Elsewhere the result is null and
    // the path is used as it is.
    auto to_unix = kernel32 == nullptr ? nullptr
                                       : reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
                                             GetProcAddress(kernel32, "wine_get_unix_file_name")));
    if (to_unix == nullptr) return path.string();
    char* unix_name = to_unix(std::filesystem::absolute(path).c_str());
    if (unix_name == nullptr) return path.string();
    std::string out = unix_name;
    // Wine allocates the name on the process heap, so it is freed there, after the copy into
    // `out`.
    HeapFree(GetProcessHeap(), 0, unix_name);
    return out;
}
#else
inline std::string server_path(const std::filesystem::path& path) {
    return path.string();
}
#endif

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
    // Optional, unlike `cut`, so that 0 can be sent as a value; a `cut` of 0 is left out of the
    // JSON.
    std::optional<long> cut_at{};
    int stall = 0;
    std::optional<long> stall_at{};
    // Goes out only together with a positive `stall`.
    double stall_seconds = 5;

    // Path and body are written in every case, so each later field can start with a comma. The
    // body travels as base64 to let any bytes through JSON. A route with path "/a" and status 404
    // gives {"path":"/a","body_b64":"","status":404}.
    std::string json() const {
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

// Filled by name in stats(); a counter that the server does not mention stays 0.
struct Stats {
    long open = 0, peak_open = 0, active = 0, peak_active = 0, held = 0, requests = 0;
};

class TestServer {
  public:
    TestServer() {
        std::filesystem::path script =
            std::filesystem::path(WINDLASS_TEST_DATA).parent_path().parent_path() / "support" /
            "http_server.py";
        std::string line = start(server_path(script));
        // atoi gives 0 for an empty or non-numeric line, so a child that ended without reporting
        // is caught by the check below.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            // The destructor will not run after a throw from here, so the child has to be ended
            // first.
            stop();
            throw std::runtime_error("the test server gave no port");
        }
    }

    ~TestServer() { stop(); }
    // The object owns the child process; a copy would stop it a second time.
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    // The path is appended unchanged, so it must bring its leading "/".
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    void route(const Route& route) { post("/_control/route", route.json()); }
    void config(const std::string& json) { post("/_control/config", json); }
    void serve_folder(const std::filesystem::path& root, bool etag, bool last_modified) {
        // The root is translated for the server, which under Wine knows only Unix paths.
        config("{\"root\":" + json_text(server_path(root)) +
               ",\"file_etag\":" + (etag ? "true" : "false") +
               ",\"file_last_modified\":" + (last_modified ? "true" : "false") + "}");
    }
    void release(std::string_view path) {
        post("/_control/release", "{\"path\":" + json_text(path) + "}");
    }
    // Same endpoint as release(), but with no path in the object.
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
        // A missing header is thus told apart from an empty one, which gives an empty string.
        if (status != 200) return std::nullopt;
        return body;
    }
    std::string log_json() { return get("/_control/log").second; }
    Stats stats() {
        Stats out;
        std::string text = get("/_control/stats").second;
        std::size_t at = 0;
        // Each line is a name, a space and a number. For "open 2\nheld 1" the first pass takes
        // "open 2" and moves `at` to 7; the second finds no newline, reads to the end and moves
        // `at` past it, which ends the loop.
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            auto space = line.find(' ');
            // Lines without a space are skipped, and names not listed below are ignored.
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
        // The steady clock keeps changes of the system time out of the limit. done() runs before
        // the deadline is looked at, so it is called at least once however short the limit is.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

  private:
#ifdef _WIN32
    // Under Wine the server is a Unix program, which gets none of the handles given to it:
    // it reports its port through a loopback connection to this listener instead, and ends
    // when that connection closes. Gives the line it reports.
    std::string start(const std::string& script) {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no sockets");
        // Set only after WSAStartup succeeded, so that stop() calls WSACleanup once for it.
        sockets_ = true;
        SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // The port in `address` is still 0, which lets the system pick a free one; getsockname
        // then writes the chosen port back for the command line below.
        if (listener == INVALID_SOCKET ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener != INVALID_SOCKET) ::closesocket(listener);
            throw std::runtime_error("cannot listen for the test server");
        }
        const char* chosen = std::getenv("WINDLASS_TEST_PYTHON");
        std::string python = chosen != nullptr ? chosen
                             : under_wine()    ? "/usr/bin/python3"
                                               : "python";
        // Wine takes a quoted Unix program for a Windows one: nothing here is quoted, so
        // these paths hold no spaces.
        std::string command =
            python + " " + script + " --report-to " + std::to_string(ntohs(address.sin_port));
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info)) {
            ::closesocket(listener);
            throw std::runtime_error("cannot start the test server");
        }
        // Closing these handles does not end the process. Its life hangs on the connection in
        // `link_`.
        if (info.hThread != nullptr) CloseHandle(info.hThread);
        if (info.hProcess != nullptr) CloseHandle(info.hProcess);
        // A last guard only: the server connects as soon as it listens.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        timeval limit{60, 0};
        // After 60 seconds without a connection `link_` stays invalid, the read loop below is
        // skipped, and the empty line makes the constructor throw.
        if (::select(0, &ready, nullptr, nullptr, &limit) == 1) {
            link_ = ::accept(listener, nullptr, nullptr);
        }
        ::closesocket(listener);
        std::string line;
        char c;
        while (link_ != INVALID_SOCKET && ::recv(link_, &c, 1, 0) == 1 && c != '\n')
            line += c;
        return line;
    }

    void stop() {
        // Closing the connection is what tells the server to end. Both members are reset, so a
        // second call does nothing.
        if (link_ != INVALID_SOCKET) {
            ::closesocket(link_);
            link_ = INVALID_SOCKET;
        }
        if (sockets_) {
            ::WSACleanup();
            sockets_ = false;
        }
    }
#else
    std::string start(const std::string& script) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, so the line it prints
        // arrives here.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The spawn call takes pointers to non-const char, so the arguments live in writable
        // buffers that outlast it.
        std::string script_text = script;
        char python[] = "python3";
        char* argv[] = {python, script_text.data(), nullptr};
        int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start the test server");
        }
        std::string line;
        char c;
        // The parent has closed its own write end by now. If the child ends without printing a
        // line, read sees the end of the pipe instead of blocking for good.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        return line;
    }

    // The wait after the signal collects the child, so no zombie stays behind. Setting `pid_` to
    // -1 keeps a later call from signalling an id that the system may have given to another
    // process.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
#endif

    // Percent-encodes a query value byte by byte: "a b" becomes "a%20b", and "é" in UTF-8 becomes
    // "%C3%A9".
    static std::string escape(std::string_view text) {
        std::string out;
        for (char c : text) {
            // Where char is signed, byte 0xC3 would be negative and print as FFFFFFC3 without this
            // cast.
            auto u = static_cast<unsigned char>(c);
            if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                c == '/' || c == '-' || c == '_' || c == '.') {
                out += c;
            } else {
                // Room for "%", two hex digits and the terminator.
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", u);
                out += buffer;
            }
        }
        return out;
    }

    // libcurl may call this several times for one answer, hence the append. Returning any other
    // number than size * count would abort the transfer.
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }

    // A null `body` makes a GET, any other a POST, even an empty one. An HTTP error status is not
    // a failure here: it is returned for the caller to judge, and only a failed transfer throws.
    std::pair<long, std::string> request(const std::string& path, const std::string* body) {
        CURL* easy = curl_easy_init();
        std::string out;
        std::string target = url(path);
        curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
        // Ignores proxies set in the environment, which could not reach this machine's loopback
        // address.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TestServer::collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out);
        curl_slist* headers = nullptr;
        if (body != nullptr) {
            headers = curl_slist_append(headers, "Content-Type: application/json");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
            // libcurl keeps this pointer without copying, so the string must live until the
            // transfer is done; the caller's reference sees to that.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        }
        CURLcode code = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        // Checked only after the header list and handle are freed, so the throw leaks neither.
        if (code != CURLE_OK) {
            throw std::runtime_error(std::string("control request failed: ") +
                                     curl_easy_strerror(code));
        }
        return {status, out};
    }

    void post(const std::string& path, const std::string& body) {
        auto [status, text] = request(path, &body);
        // Setup calls fail loudly, since a test with a refused route would go on against the wrong
        // answers.
        if (status != 200) throw std::runtime_error("control refused: " + text);
    }
    std::pair<long, std::string> get(const std::string& path) {
        return request(path, nullptr);
    }

#ifdef _WIN32
    // The server's end of life is tied to this connection.
    SOCKET link_ = INVALID_SOCKET;
    bool sockets_ = false;
#else
    // -1 while there is no child to stop.
    pid_t pid_ = -1;
#endif
    int port_ = 0;
};

}  // namespace windlass::test_support
