// A child for the process tests, the same on every system:
//   echo_args exit CODE ARGS...  writes each ARG followed by a zero byte, exits with CODE
//   echo_args cwd                writes the current directory
//   echo_args sleep              sleeps for a minute
//   echo_args flood BYTES        writes BYTES to stdout and to stderr, alternating
//   echo_args cat                copies stdin to stdout
//   echo_args env NAME           writes the variable NAME, exits with 1 when it is unset
// On Windows the arguments come from CommandLineToArgvW, which is what they must survive.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

std::vector<std::string> arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    std::vector<std::string> result;
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? size - 1 : 0, '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        result.push_back(text);
    }
    LocalFree(wide);
#else
    result.assign(argv, argv + argc);
#endif
    return result;
}

void put(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    if (args.size() < 2) return 200;
    const std::string& mode = args[1];
    if (mode == "exit" && args.size() >= 3) {
        for (std::size_t i = 3; i < args.size(); ++i) {
            put(stdout, args[i]);
            std::fputc('\0', stdout);
        }
        std::fflush(stdout);
        return static_cast<int>(std::strtoul(args[2].c_str(), nullptr, 10));
    }
    if (mode == "cwd") {
        const std::u8string cwd = std::filesystem::current_path().u8string();
        put(stdout, std::string(cwd.begin(), cwd.end()));
        return 0;
    }
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    if (mode == "flood" && args.size() >= 3) {
        const std::size_t total = std::strtoul(args[2].c_str(), nullptr, 10);
        const std::string out(4096, 'o');
        const std::string err(4096, 'e');
        for (std::size_t done = 0; done < total; done += out.size()) {
            const std::size_t n = std::min(out.size(), total - done);
            std::fwrite(out.data(), 1, n, stdout);
            std::fflush(stdout);
            std::fwrite(err.data(), 1, n, stderr);
            std::fflush(stderr);
        }
        return 0;
    }
    if (mode == "env" && args.size() >= 3) {
        const char* value = std::getenv(args[2].c_str());
        if (value == nullptr) return 1;
        put(stdout, value);
        return 0;
    }
    if (mode == "cat") {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
            std::fwrite(buffer, 1, n, stdout);
        return 0;
    }
    return 201;
}
