#pragma once
// Child processes started from an explicit program path (no PATH search), with the
// launcher's environment and a choice per standard stream.
//
// Windows: the command line is built with build_windows_command_line, so the child
// receives the arguments exactly. POSIX: a failed exec is reported by start(), never
// as an exit code.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace windlass::platform {

enum class Stdio {
    Inherit,  // the launcher's own stream
    Null,     // nothing in, everything out discarded
    Pipe,     // connected to the Process's pipe end
};

struct ProcessOptions {
    std::filesystem::path program;            // absolute
    std::vector<std::string> args;            // without the program itself; UTF-8
    std::filesystem::path working_directory;  // empty: the launcher's current one
    Stdio stdin_mode = Stdio::Inherit;
    Stdio stdout_mode = Stdio::Inherit;
    Stdio stderr_mode = Stdio::Inherit;
};

#ifdef _WIN32
using NativeHandle = void*;
inline constexpr NativeHandle no_native_handle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle no_native_handle = -1;
#endif

// The launcher's end of a pipe to a child; closed when dropped.
class PipeEnd {
  public:
    PipeEnd() = default;
    explicit PipeEnd(NativeHandle handle) : handle_(handle) {}
    PipeEnd(PipeEnd&& other) noexcept;
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    ~PipeEnd();

    bool is_open() const { return handle_ != no_native_handle; }
    // Up to `size` bytes; 0 once the child closed its end.
    std::expected<std::size_t, std::error_code> read(void* buffer, std::size_t size);
    // Everything up to the end.
    std::expected<std::string, std::error_code> read_all();
    std::expected<void, std::error_code> write_all(const void* data, std::size_t size);
    // Closing the write end is how the child sees the end of its input.
    void close();
    NativeHandle native() const { return handle_; }

  private:
    NativeHandle handle_ = no_native_handle;
};

class Process {
  public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Closes the handles; a child still running goes on running (POSIX: and is reaped
    // when it ends, so that it leaves no zombie).
    ~Process();

    static std::expected<Process, std::error_code> start(const ProcessOptions& options);

    // The exit code; POSIX: 128 + the signal number for a child killed by a signal.
    // Asking again gives the same code.
    std::expected<std::uint32_t, std::error_code> wait();
    // None while the child still runs.
    std::expected<std::optional<std::uint32_t>, std::error_code> try_wait();
    // Kills the child at once; its exit code is then 137 on every system (128 + SIGKILL).
    std::expected<void, std::error_code> terminate();

    // Open only for the streams started as Stdio::Pipe.
    PipeEnd& stdin_pipe() { return stdin_; }
    PipeEnd& stdout_pipe() { return stdout_; }
    PipeEnd& stderr_pipe() { return stderr_; }

    bool is_started() const;
    // The system's id of the child; 0 when none was started.
    std::uint32_t id() const;

  private:
    void release();

#ifdef _WIN32
    void* process_ = nullptr;
    void* thread_ = nullptr;
#else
    int pid_ = -1;
#endif
    std::optional<std::uint32_t> exit_code_;
    PipeEnd stdin_;
    PipeEnd stdout_;
    PipeEnd stderr_;
};

struct CapturedRun {
    std::uint32_t exit_code = 0;
    std::string out;
    std::string err;
};

// Runs the child to its end with stdin null and both outputs captured; the stream
// modes in `options` are ignored.
std::expected<CapturedRun, std::error_code> run_and_capture(ProcessOptions options);

}  // namespace windlass::platform
