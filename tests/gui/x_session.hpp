#pragma once
// The window tests' X session: an Xvfb server on a display number it picks itself, child
// programs on that display, screenshots as RGB pixels and xdotool input.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvale::gui::testing {

// A child program, ended (by its own pid) and reaped when dropped.
class Child {
  public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
          int keep_fd = -1, const std::filesystem::path& output = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const auto& extra : extra_env) {
                if (entry.substr(0, entry.find('=')) == extra.substr(0, extra.find('='))) {
                    replaced = true;
                }
            }
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> args, envp;
        std::vector<std::string> copies = argv;
        for (auto& a : copies)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!output.empty()) std::filesystem::create_directories(output.parent_path());
        std::string out = output.empty() ? "/dev/null" : output.string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        (void)keep_fd;
        int failure = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failure != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ~Child() { stop(); }
    bool running() {
        if (pid_ < 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }
    std::optional<int> exit_status() const { return exit_status_; }
    pid_t pid() const { return pid_; }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

// The output of a short command; throws when it fails.
inline std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    std::size_t got;
    // Reads to the end before pclose, and appends by length, so zero bytes in raw pixel data
    // survive.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    int status = ::pclose(pipe);
    if (status != 0) throw std::runtime_error("failed: " + command);
    return out;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Each channel is compared on its own: with tolerance 2, a red of 41 matches 43 but not 44,
// whatever green and blue do.
inline bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Rgb at(int x, int y) const {
        // Rows follow one another from the top, three bytes a pixel: at width 1280, pixel (2, 1)
        // starts at (1 * 1280 + 2) * 3 = 3846. The coordinates must lie inside the picture.
        std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // How many pixels of the box [x0,x1) x [y0,y1) are within `tolerance` of `colour`.
    int count(int x0, int y0, int x1, int y1, Rgb colour, int tolerance = 0) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (near(at(x, y), colour, tolerance)) ++n;
        return n;
    }
    // The leftmost and rightmost columns of the box holding such pixels; none without.
    std::optional<std::pair<int, int>> ink_columns(int x0, int y0, int x1, int y1, Rgb colour,
                                                   int tolerance) const {
        // Both start outside the possible results, so the first match sets both, and a right still
        // at -1 means that nothing matched.
        int left = x1, right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (near(at(x, y), colour, tolerance)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (right < 0) return std::nullopt;
        return std::pair{left, right};
    }
};

class XSession {
  public:
    explicit XSession(int width = 1280, int height = 800) : width_(width), height_(height) {
        // Xvfb picks a free display number itself and writes it to the pipe. It keeps what
        // the test sets on the screen (resources) when a client leaves.
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<std::string> argv = {"Xvfb",     "-displayfd", std::to_string(fds[1]),
                                         "-noreset", "-screen",    "0",
                                         screen,     "-nolisten",  "tcp"};
        server_ = Child(argv, {});
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 1000) > 0) {
                char c;
                if (::read(fds[0], &c, 1) != 1) break;
                if (c == '\n') break;
                number += c;
            }
        }
        ::close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb gave no display number");
        display_ = ":" + number;
    }

    const std::string& display() const { return display_; }

    Child start(const std::vector<std::string>& argv, std::vector<std::string> env = {},
                const std::filesystem::path& output = {}) {
        env.push_back("DISPLAY=" + display_);
        // Mesa's software renderer: no graphics hardware is needed.
        env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
        return Child(argv, env, -1, output);
    }

    std::string x(const std::string& command) {
        // The assignment in front of the command applies to that one command in the shell; a
        // failing command throws.
        return command_output("DISPLAY=" + display_ + " " + command);
    }

    // Saves the screen as `png` and reads its pixels back.
    Screenshot screenshot(const std::filesystem::path& png) {
        std::filesystem::create_directories(png.parent_path());
        x("import -window root '" + png.string() + "'");
        Screenshot shot;
        shot.width = width_;
        shot.height = height_;
        std::string raw = command_output("convert '" + png.string() + "' -depth 8 rgb:-");
        shot.rgb.assign(raw.begin(), raw.end());
        if (shot.rgb.size() != static_cast<std::size_t>(shot.width) * shot.height * 3) {
            throw std::runtime_error("unexpected screenshot size");
        }
        return shot;
    }

    // Takes screenshots until `done` holds for one (or 60 seconds pass); the last one is
    // kept as `png`.
    std::optional<Screenshot> wait_for(const std::filesystem::path& png,
                                       const std::function<bool(const Screenshot&)>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // The picture is taken before the clock is checked, so the predicate runs at least
            // once. Each round overwrites the same file, and after a timeout it shows what the
            // screen looked like last.
            Screenshot shot = screenshot(png);
            if (done(shot)) return shot;
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // The ids of the named windows mapped now. GTK maps a nameless 1x1 window beside each
    // dialog, so a new dialog is the one new named window.
    std::set<std::string> visible_windows() {
        std::istringstream ids(x("xdotool search --onlyvisible --name '.+' 2>/dev/null || true"));
        std::set<std::string> windows;
        for (std::string id; std::getline(ids, id);)
            windows.insert(id);
        return windows;
    }

    void click(int x_pos, int y_pos) {
        // --sync waits for the pointer to arrive before the click. Positions count from the corner
        // of the whole screen, as in screenshots, so a place found in one can be clicked directly.
        x("xdotool mousemove --sync " + std::to_string(x_pos) + " " + std::to_string(y_pos) +
          " click 1");
    }
    // The text is passed between single quotes, so it must not contain one.
    void type(const std::string& text) { x("xdotool type --delay 20 '" + text + "'"); }

  private:
    int width_;
    int height_;
    // The server ends with this object, so programs on its display should be dropped first. A
    // window held in a test body does so, since the fixture's members outlive it.
    Child server_;
    std::string display_;
};

}  // namespace quorvale::gui::testing
