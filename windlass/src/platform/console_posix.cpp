/*
 * Reads a line from the controlling terminal with echo off, and prepares the standard descriptors
 * at start. read_hidden_line opens the terminal, saves its mode, blocks the stop signals, switches
 * echo off, prompts and reads to the newline. Once the signals are blocked, each way out of it
 * runs restore, which puts back both the mode and the signal mask. Descriptor closes the terminal
 * after that.
 */
#include "platform/console.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace windlass::platform {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// A write may take just part of the text, so the loop drops what was written and goes on with the
// rest; an interrupted call is repeated.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. A negative value, from a failed open, is not closed.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::expected<std::string, std::error_code> read_hidden_line(std::string_view prompt) {
    Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0) {
        return std::unexpected(last_error());
    }
    termios saved{};
    if (::tcgetattr(tty.get(), &saved) != 0) {
        return std::unexpected(last_error());
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ICANON leaves line editing such as backspace to the terminal. ECHONL still shows the newline
    // of Enter, so later output starts on a fresh line.
    quiet.c_lflag |= ECHONL | ICANON;
    // A stop signal while echo is off would leave the terminal silent; hold them back.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTSTP);
    sigaddset(&blocked, SIGTTIN);
    sigaddset(&blocked, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // The mode goes back before the signals are unblocked, so a stop that was held pending takes
    // effect with echo already on.
    auto restore = [&] {
        ::tcsetattr(tty.get(), TCSAFLUSH, &saved);
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    };
    // Echo goes off before the prompt shows: what is typed after the prompt is never
    // echoed nor discarded by the mode change.
    if (::tcsetattr(tty.get(), TCSAFLUSH, &quiet) != 0) {
        // Taken before restore(), whose system calls may overwrite errno.
        auto error = last_error();
        restore();
        return std::unexpected(error);
    }
    if (!write_all(tty.get(), prompt)) {
        auto error = last_error();
        restore();
        return std::unexpected(error);
    }
    std::string line;
    bool ended = false;
    for (;;) {
        char c;
        ssize_t got = ::read(tty.get(), &c, 1);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            auto error = last_error();
            restore();
            return std::unexpected(error);
        }
        // End of input, for instance Ctrl-D on an empty line. Without a newline the characters
        // gathered so far are dropped and EndOfInput is returned.
        if (got == 0) {
            break;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        line.push_back(c);
    }
    restore();
    if (!ended) {
        return std::unexpected(make_error_code(ConsoleError::EndOfInput));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

void ensure_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF means the descriptor is closed. Going upwards from 0, open() normally returns the
        // very number being filled, as it picks the lowest free one; dup2 covers the case where it
        // does not.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
    // A reader that went away must not end the program: the write fails and is dropped.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace windlass::platform
