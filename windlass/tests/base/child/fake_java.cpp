// A stand-in for Java on Windows, where the tests cannot run shell scripts. Copied into a
// folder as "javaw.exe", it acts on the file beside it of the same name ending in ".cfg":
//
//   -version     runs the lines of the .cfg file in order:
//                  out TEXT     writes TEXT and a line end to stdout
//                  err TEXT     the same to stderr
//                  flood BYTES  writes BYTES "x" to stderr
//                  noise BYTES LINE  writes BYTES to stderr in lines of LINE bytes (the
//                               last one cut short), then a line end
//                  pid FILE     writes its process id to FILE
//                  sleep SECS   sleeps
//                  exit CODE    exits with CODE
//                and exits with 0 at the end; without a .cfg file, at once.
//   otherwise    with a ".run" file beside it: runs its lines as above (a processor);
//                without one, a launch: writes each argument followed by a zero byte to "args.bin",
//                the current folder to "cwd.txt" and the variable WINDLASS_LAUNCH_MARKER
//                to "env.txt" in the current folder, then exits with $EXIT_CODE (or 0).

#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string narrow(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

std::vector<std::string> arguments() {
    std::vector<std::string> result;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i)
        result.push_back(narrow(wide[i]));
    LocalFree(wide);
    return result;
}

std::filesystem::path own_path() {
    std::wstring self(32768, L'\0');
    const DWORD size = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(size);
    return self;
}

int run_orders(const char* extension) {
    std::filesystem::path config = own_path();
    config.replace_extension(extension);
    std::ifstream in(config, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "out" || word == "err") {
            std::FILE* stream = word == "out" ? stdout : stderr;
            std::fputs((rest + "\n").c_str(), stream);
            std::fflush(stream);
        } else if (word == "flood") {
            // Straight to the handle in large blocks: the C library's unbuffered stderr
            // would make it many small writes.
            const std::string chunk(65536, 'x');
            const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
            for (std::size_t left = std::strtoull(rest.c_str(), nullptr, 10); left > 0;) {
                DWORD wrote = 0;
                const DWORD n = static_cast<DWORD>(std::min(left, chunk.size()));
                if (!WriteFile(err, chunk.data(), n, &wrote, nullptr) || wrote == 0) break;
                left -= wrote;
            }
        } else if (word == "noise") {
            const std::size_t bytes = std::strtoull(rest.c_str(), nullptr, 10);
            const std::size_t length =
                std::strtoull(rest.substr(rest.find(' ') + 1).c_str(), nullptr, 10);
            std::string text;
            while (text.size() < bytes)
                text += std::string(length - 1, 'w') + "\n";
            text.resize(bytes);
            text += "\n";
            const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
            for (std::size_t done = 0; done < text.size();) {
                DWORD wrote = 0;
                const DWORD n =
                    static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 65536));
                if (!WriteFile(err, text.data() + done, n, &wrote, nullptr) || wrote == 0) break;
                done += wrote;
            }
        } else if (word == "pid") {
            std::ofstream(std::filesystem::u8path(rest)) << GetCurrentProcessId();
        } else if (word == "sleep") {
            std::this_thread::sleep_for(std::chrono::seconds(std::atoi(rest.c_str())));
        } else if (word == "exit") {
            return std::atoi(rest.c_str());
        }
    }
    return 0;
}

int launch(const std::vector<std::string>& args) {
    {
        std::ofstream out("args.bin", std::ios::binary);
        for (std::size_t i = 1; i < args.size(); ++i)
            out << args[i] << '\0';
    }
    const std::u8string cwd = std::filesystem::current_path().u8string();
    std::ofstream("cwd.txt", std::ios::binary) << std::string(cwd.begin(), cwd.end()) << '\n';
    const char* marker = std::getenv("WINDLASS_LAUNCH_MARKER");
    std::ofstream("env.txt", std::ios::binary) << (marker != nullptr ? marker : "");
    const char* code = std::getenv("EXIT_CODE");
    return code != nullptr ? std::atoi(code) : 0;
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::vector<std::string> args = arguments();
    if (args.size() == 2 && args[1] == "-version") return run_orders(".cfg");
    std::filesystem::path run = own_path();
    if (std::filesystem::exists(run.replace_extension(".run"))) return run_orders(".run");
    return launch(args);
}
