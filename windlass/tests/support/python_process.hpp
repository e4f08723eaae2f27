#pragma once
// Runs a Python script of the test support as a child of the test: reads the lines it prints,
// waits for its end, or ends it when the object goes. Header-only.
//
// Under Wine the script runs under Linux's Python, started as a Unix program, which gets
// none of the handles given to it and cannot be waited for: report_relay.py runs it instead
// and hands its lines and exit status over a loopback connection to the test.

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h: windows.h would bring in the older winsock.h.
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace windlass::test_support {

#ifdef _WIN32
inline bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A path as a script sees it: under Wine, the Unix name of a Windows path.
inline std::string server_path(const std::filesystem::path& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto to_unix = kernel32 == nullptr ? nullptr
                                       : reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
                                             GetProcAddress(kernel32, "wine_get_unix_file_name")));
    if (to_unix == nullptr) return path.string();
    char* unix_name = to_unix(std::filesystem::absolute(path).c_str());
    if (unix_name == nullptr) return path.string();
    std::string out = unix_name;
    HeapFree(GetProcessHeap(), 0, unix_name);
    return out;
}
#else
inline std::string server_path(const std::filesystem::path& path) {
    return path.string();
}
#endif

class PythonProcess {
  public:
    // `script` and the arguments as the script must see them (paths through server_path).
    // Under Wine the relay is found in `relay_folder`, or else beside the script.
    PythonProcess(const std::filesystem::path& script, const std::vector<std::string>& args,
                  const std::filesystem::path& relay_folder = {}) {
#ifdef _WIN32
        if (!relay_folder.empty()) relay_folder_ = server_path(relay_folder);
#else
        (void)relay_folder;
#endif
        start(server_path(script), args);
    }
    ~PythonProcess() {
        stop();
    }
    PythonProcess(const PythonProcess&) = delete;
    PythonProcess& operator=(const PythonProcess&) = delete;

    // The next line the script printed, without its line end; none once it has ended.
    std::optional<std::string> next_line() {
        while (true) {
            std::optional<std::string> raw = read_raw_line();
            if (!raw) return std::nullopt;
#ifdef _WIN32
            if (raw->starts_with("out ")) return raw->substr(4);
            if (raw->starts_with("exit ")) {
                exit_status_ = std::atoi(raw->c_str() + 5);
                return std::nullopt;
            }
#else
            return raw;
#endif
        }
    }

    // Reads what is left and waits for the end; the exit status, or -1 if it did not exit.
    int wait() {
        while (next_line()) {
        }
#ifndef _WIN32
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
#endif
        return exit_status_;
    }

  private:
#ifdef _WIN32
    void start(const std::string& script, const std::vector<std::string>& args) {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no sockets");
        sockets_ = true;
        SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (listener == INVALID_SOCKET ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener != INVALID_SOCKET) ::closesocket(listener);
            stop();
            throw std::runtime_error("cannot listen for a test script");
        }
        const char* chosen = std::getenv("WINDLASS_TEST_PYTHON");
        std::string python = chosen != nullptr ? chosen
                             : under_wine()    ? "/usr/bin/python3"
                                               : "python";
        std::filesystem::path relay = relay_folder_.empty()
                                          ? std::filesystem::path(script).parent_path()
                                          : std::filesystem::path(relay_folder_);
        // Wine takes a quoted Unix program for a Windows one: nothing here is quoted, so
        // these paths and arguments hold no spaces.
        std::string command = python + " " + (relay / "report_relay.py").generic_string() + " " +
                              std::to_string(ntohs(address.sin_port)) + " " + script;
        for (const std::string& arg : args)
            command += " " + arg;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info)) {
            ::closesocket(listener);
            stop();
            throw std::runtime_error("cannot start " + script);
        }
        if (info.hThread != nullptr) CloseHandle(info.hThread);
        if (info.hProcess != nullptr) CloseHandle(info.hProcess);
        // A last guard only: the relay connects as soon as it runs.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        timeval limit{60, 0};
        if (::select(0, &ready, nullptr, nullptr, &limit) == 1) {
            link_ = ::accept(listener, nullptr, nullptr);
        }
        ::closesocket(listener);
        if (link_ == INVALID_SOCKET) {
            stop();
            throw std::runtime_error("no word from " + script);
        }
    }

    std::optional<std::string> read_raw_line() {
        if (link_ == INVALID_SOCKET) return std::nullopt;
        std::string line;
        char c;
        while (true) {
            if (::recv(link_, &c, 1, 0) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
    }

    void stop() {
        if (link_ != INVALID_SOCKET) {
            ::closesocket(link_);
            link_ = INVALID_SOCKET;
        }
        if (sockets_) {
            ::WSACleanup();
            sockets_ = false;
        }
    }

    SOCKET link_ = INVALID_SOCKET;
    bool sockets_ = false;
    std::string relay_folder_;
#else
    void start(const std::string& script, const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all = {"python3", script};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            pid_ = -1;
            throw std::runtime_error("cannot start python3 for " + script);
        }
        out_ = out[0];
    }

    std::optional<std::string> read_raw_line() {
        if (out_ < 0) return std::nullopt;
        std::string line;
        char c;
        while (true) {
            if (::read(out_, &c, 1) != 1) {
                ::close(out_);
                out_ = -1;
                if (line.empty()) return std::nullopt;
                return line;
            }
            if (c == '\n') return line;
            line += c;
        }
    }

    void stop() {
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    int out_ = -1;
    pid_t pid_ = -1;
#endif
    int exit_status_ = -1;
};

// Runs a script to its end; throws when it fails. `all` is the whole command line,
// "python3" first (kept for the callers' reading), the script second.
inline void run_python(std::vector<std::string> all) {
    if (all.size() < 2) throw std::runtime_error("run_python needs a script");
    std::filesystem::path script = all[1];
    PythonProcess process(script, {all.begin() + 2, all.end()});
    if (process.wait() != 0) throw std::runtime_error("failed: " + all[1]);
}

}  // namespace windlass::test_support
