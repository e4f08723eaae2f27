/*
 * Reads a line from the console with echo off, working in UTF-16 and converting at the edges. The
 * input handle carries the mode that is saved, changed and put back, while the output handle shows
 * the prompt and the final line break. After the mode has changed, failures are stored first and
 * returned once the old mode is back. Handle closes both buffers on every return.
 */
#include "platform/console.hpp"

#include <windows.h>

#include "platform/windows_text.hpp"

namespace windlass::platform {

namespace {

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value to
        // skip.
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

std::expected<std::string, std::error_code> read_hidden_line(std::string_view prompt) {
    // The console's own buffers: the standard handles may be redirected or missing.
    Handle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr));
    if (input.get() == INVALID_HANDLE_VALUE) {
        return std::unexpected(windows::last_error());
    }
    Handle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    if (output.get() == INVALID_HANDLE_VALUE) {
        return std::unexpected(windows::last_error());
    }
    // Echo goes off before the prompt shows, as on POSIX.
    DWORD saved = 0;
    if (!GetConsoleMode(input.get(), &saved)) {
        return std::unexpected(windows::last_error());
    }
    // Line input makes a read wait for Enter, and processed input lets the system handle backspace
    // and Ctrl+C. Both are forced on in case the saved mode lacked them.
    DWORD quiet = (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT;
    if (!SetConsoleMode(input.get(), quiet)) {
        return std::unexpected(windows::last_error());
    }
    std::wstring wide_prompt = windows::widen(prompt);
    DWORD written = 0;
    if (!WriteConsoleW(output.get(), wide_prompt.data(), static_cast<DWORD>(wide_prompt.size()),
                       &written, nullptr)) {
        // Fetched before SetConsoleMode, which may replace the thread's last error.
        auto error = windows::last_error();
        SetConsoleMode(input.get(), saved);
        return std::unexpected(error);
    }
    std::wstring line;
    bool ended = false;
    // Set inside the loop and returned after it, so a failed read also passes through the clean-up
    // below.
    std::error_code failure;
    for (;;) {
        wchar_t buffer[256];
        DWORD got = 0;
        if (!ReadConsoleW(input.get(), buffer, 256, &got, nullptr)) {
            failure = windows::last_error();
            break;
        }
        if (got == 0) {
            break;
        }
        std::wstring_view chunk(buffer, got);
        // Input longer than the buffer arrives in several reads, and the newline ends the loop.
        // For "abc\r\n" it is found at index 4, so "abc\r" is appended.
        std::size_t end = chunk.find(L'\n');
        if (end != std::wstring_view::npos) {
            line.append(chunk.substr(0, end));
            ended = true;
            break;
        }
        line.append(chunk);
    }
    SetConsoleMode(input.get(), saved);
    // Echo was off, so the line break of Enter was not shown either.
    WriteConsoleW(output.get(), L"\r\n", 2, &written, nullptr);
    if (failure) {
        return std::unexpected(failure);
    }
    if (!ended) {
        return std::unexpected(make_error_code(ConsoleError::EndOfInput));
    }
    // Trimmed on the joined line, not per chunk: after 255 characters the carriage return fills
    // the buffer and the newline comes with the next read.
    if (!line.empty() && line.back() == L'\r') {
        line.pop_back();
    }
    return windows::narrow(line);
}

void ensure_standard_streams() {}

}  // namespace windlass::platform
