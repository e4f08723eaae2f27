/*
 * Holds the parts of pipe and process handling that are the same on every system: moving
 * ownership, reading a pipe to its end, and running a child with its output captured. Moves empty
 * the source, so each handle has one owner to close it. A captured run reads both outputs to their
 * end before it waits for the exit code.
 */
#include <array>
#include <thread>
#include <utility>

#include "platform/process.hpp"

namespace windlass::platform {

PipeEnd::PipeEnd(PipeEnd&& other) noexcept
    : handle_(std::exchange(other.handle_, no_native_handle)) {}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    // Without this check a self-move would close the very handle it is meant to keep.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, no_native_handle);
    }
    return *this;
}

PipeEnd::~PipeEnd() {
    close();
}

std::expected<std::string, std::error_code> PipeEnd::read_all() {
    std::string data;
    std::array<char, 16384> buffer;
    for (;;) {
        auto n = read(buffer.data(), buffer.size());
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return data;
        data.append(buffer.data(), *n);
    }
}

// The members start out empty from their initializers, so the release inside the assignment finds
// nothing to close.
Process::Process(Process&& other) noexcept {
    *this = std::move(other);
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // What this object held must be let go first, or its handles would be overwritten and
        // leaked.
        release();
#ifdef _WIN32
        process_ = std::exchange(other.process_, nullptr);
        thread_ = std::exchange(other.thread_, nullptr);
#else
        pid_ = std::exchange(other.pid_, -1);
#endif
        exit_code_ = std::exchange(other.exit_code_, std::nullopt);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

Process::~Process() {
    release();
}

std::expected<CapturedRun, std::error_code> run_and_capture(ProcessOptions options) {
    options.stdin_mode = Stdio::Null;
    options.stdout_mode = Stdio::Pipe;
    options.stderr_mode = Stdio::Pipe;
    auto process = Process::start(options);
    if (!process) return std::unexpected(process.error());

    // Each pipe is drained on its own thread, so a child filling one while the other
    // waits can never block.
    std::expected<std::string, std::error_code> err = std::string();
    std::thread err_reader;
    // With no thread to read stderr the run cannot go on, so the child is killed and waited for
    // before the error is returned.
    try {
        err_reader = std::thread([&] { err = process->stderr_pipe().read_all(); });
    } catch (const std::system_error& failure) {
        (void)process->terminate();
        (void)process->wait();
        return std::unexpected(failure.code());
    }
    auto out = process->stdout_pipe().read_all();
    // A child that can no longer write would never close its stderr.
    if (!out) (void)process->terminate();
    // The reader writes to err and uses process, both locals here, so it must be joined before err
    // is read and before any return below.
    err_reader.join();
    auto code = process->wait();
    // A failed wait is reported first, then a stdout error, then a stderr one; the exit code of a
    // child killed above is not passed off as a result.
    if (!code) return std::unexpected(code.error());
    if (!out) return std::unexpected(out.error());
    if (!err) return std::unexpected(err.error());
    return CapturedRun{*code, std::move(*out), std::move(*err)};
}

}  // namespace windlass::platform
