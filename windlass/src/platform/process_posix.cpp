#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/detached_thread.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace windlass::platform {
namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

// An owned descriptor for the parent's side of the start.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

// Keeps descriptors above 0-2, so that no dup2 in the child overwrites a source it
// still has to copy.
std::expected<Fd, std::error_code> above_std(int fd) {
    Fd owned(fd);
    if (fd > 2) return owned;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return std::unexpected(last_error());
    return Fd(moved);
}

std::expected<std::pair<Fd, Fd>, std::error_code> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_error());
    auto read_end = above_std(fds[0]);
    auto write_end = above_std(fds[1]);
    if (!read_end) return std::unexpected(read_end.error());
    if (!write_end) return std::unexpected(write_end.error());
    return std::pair(std::move(*read_end), std::move(*write_end));
}

std::uint32_t decode_status(int status) {
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return static_cast<std::uint32_t>(WEXITSTATUS(status));
}

// Only async-signal-safe calls from here on: the child of a threaded parent.
[[noreturn]] void exec_child(const char* program, char* const* argv, const char* directory,
                             const int (&streams)[3], int error_pipe) {
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    int error = 0;
    for (int target = 0; target < 3 && error == 0; ++target) {
        if (streams[target] >= 0 && ::dup2(streams[target], target) < 0) error = errno;
    }
    if (error == 0 && directory != nullptr && ::chdir(directory) != 0) error = errno;
    if (error == 0) {
        ::execve(program, argv, environ);
        error = errno;
    }
    while (::write(error_pipe, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Waits for one given child on a thread of its own, so that a child nobody waits for any
// more leaves no zombie behind once it ends. Waiting by pid, never for any child, leaves
// the statuses of every other child to their owners.
void reap_when_ended(pid_t pid) {
    // No thread to be had: the child stays a zombie until the launcher ends.
    (void)start_detached_thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
}

}  // namespace

std::expected<std::size_t, std::error_code> PipeEnd::read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(handle_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

std::expected<void, std::error_code> PipeEnd::write_all(const void* data, std::size_t size) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(handle_, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

void PipeEnd::close() {
    if (handle_ >= 0) ::close(std::exchange(handle_, -1));
}

std::expected<Process, std::error_code> Process::start(const ProcessOptions& options) {
    // Everything the child needs is prepared before fork: it may not allocate.
    std::vector<std::string> storage;
    storage.reserve(options.args.size() + 1);
    storage.push_back(options.program.string());
    storage.insert(storage.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string directory = options.working_directory.string();

    Fd null_device;
    const Stdio modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    for (Stdio mode : modes) {
        if (mode != Stdio::Null || null_device.get() >= 0) continue;
        const int opened = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (opened < 0) return std::unexpected(last_error());
        auto fd = above_std(opened);
        if (!fd) return std::unexpected(fd.error());
        null_device = std::move(*fd);
    }

    Process process;
    Fd child_ends[3];
    PipeEnd* parent_ends[3] = {&process.stdin_, &process.stdout_, &process.stderr_};
    int streams[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::Null) streams[i] = null_device.get();
        if (modes[i] != Stdio::Pipe) continue;
        auto pipe = make_pipe();
        if (!pipe) return std::unexpected(pipe.error());
        auto& [read_end, write_end] = *pipe;
        if (i == 0) {
            child_ends[i] = std::move(read_end);
            *parent_ends[i] = PipeEnd(write_end.release());
        } else {
            child_ends[i] = std::move(write_end);
            *parent_ends[i] = PipeEnd(read_end.release());
        }
        streams[i] = child_ends[i].get();
    }

    auto error_pipe = make_pipe();
    if (!error_pipe) return std::unexpected(error_pipe.error());
    auto& [error_read, error_write] = *error_pipe;

    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(last_error());
    if (pid == 0) {
        exec_child(argv[0], argv.data(), directory.empty() ? nullptr : directory.c_str(), streams,
                   error_write.get());
    }
    process.pid_ = pid;
    error_write.reset();
    for (Fd& end : child_ends)
        end.reset();

    // The pipe closes on a successful exec; otherwise it brings the child's errno.
    int error = 0;
    ssize_t n;
    do {
        n = ::read(error_read.get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n == sizeof error) {
        (void)process.wait();
        return std::unexpected(std::error_code(error, std::system_category()));
    }
    return process;
}

bool Process::is_started() const {
    return pid_ > 0;
}

std::uint32_t Process::id() const {
    return pid_ > 0 ? static_cast<std::uint32_t>(pid_) : 0;
}

std::expected<std::uint32_t, std::error_code> Process::wait() {
    if (exit_code_) return *exit_code_;
    if (pid_ <= 0) return std::unexpected(std::make_error_code(std::errc::no_child_process));
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return std::unexpected(last_error());
    exit_code_ = decode_status(status);
    return *exit_code_;
}

std::expected<std::optional<std::uint32_t>, std::error_code> Process::try_wait() {
    if (exit_code_) return exit_code_;
    if (pid_ <= 0) return std::unexpected(std::make_error_code(std::errc::no_child_process));
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result < 0) return std::unexpected(last_error());
    if (result == 0) return std::nullopt;
    exit_code_ = decode_status(status);
    return exit_code_;
}

std::expected<void, std::error_code> Process::terminate() {
    if (pid_ <= 0) return std::unexpected(std::make_error_code(std::errc::no_child_process));
    // Once reaped, the pid may already belong to another process.
    if (exit_code_) return {};
    if (::kill(pid_, SIGKILL) != 0) return std::unexpected(last_error());
    return {};
}

void Process::release() {
    // Reaps a child that already ended; one still running goes on and is reaped when
    // it ends.
    if (pid_ > 0 && !exit_code_) {
        auto ended = try_wait();
        if (ended && !*ended) reap_when_ended(pid_);
    }
    pid_ = -1;
    exit_code_.reset();
    stdin_.close();
    stdout_.close();
    stderr_.close();
}

}  // namespace windlass::platform
