#pragma once
// Things planted where a service reads or writes a file of its own: links to a file
// outside its folder, and entries that are no file to read whole (a FIFO, a device, a
// folder, a huge sparse file, files just at and just over a size limit).

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace quorvale::testing {

enum class LinkKind { Symbolic, Hard };

inline const char* link_kind_name(LinkKind kind) {
    return kind == LinkKind::Symbolic ? "symbolic link" : "hard link";
}

// The kinds this system makes: Wine makes no symbolic links (the hard-link cases run there).
inline std::vector<LinkKind> plantable_links() {
#ifdef _WIN32
    return {LinkKind::Hard};
#else
    return {LinkKind::Symbolic, LinkKind::Hard};
#endif
}

inline void plant_link(LinkKind kind, const std::filesystem::path& to,
                       const std::filesystem::path& at) {
    std::filesystem::create_directories(at.parent_path());
    if (kind == LinkKind::Symbolic) {
        std::filesystem::create_symlink(to, at);
    } else {
        std::filesystem::create_hard_link(to, at);
    }
}

enum class Unusual { Fifo, DeviceLink, Folder, Sparse, AtLimit, OverLimit };

inline const char* unusual_name(Unusual what) {
    switch (what) {
        case Unusual::Fifo:
            return "a FIFO";
        case Unusual::DeviceLink:
            return "a link to /dev/zero";
        case Unusual::Folder:
            return "a folder";
        case Unusual::Sparse:
            return "a sparse 3 GiB file";
        case Unusual::AtLimit:
            return "a file just at the limit";
        case Unusual::OverLimit:
            return "a file one byte over the limit";
    }
    return "?";
}

// The cases this system can make: FIFOs and /dev/zero are POSIX-only.
inline std::vector<Unusual> plantable_unusual() {
#ifdef _WIN32
    return {Unusual::Folder, Unusual::Sparse, Unusual::AtLimit, Unusual::OverLimit};
#else
    return {Unusual::Fifo,   Unusual::DeviceLink, Unusual::Folder,
            Unusual::Sparse, Unusual::AtLimit,    Unusual::OverLimit};
#endif
}

// Puts `what` at `at`. The files at and over `limit` hold `text` followed by spaces.
inline void plant_unusual(Unusual what, const std::filesystem::path& at, std::uint64_t limit,
                          const std::string& text) {
    namespace fs = std::filesystem;
    fs::create_directories(at.parent_path());
    switch (what) {
        case Unusual::Fifo:
#ifndef _WIN32
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
#endif
            return;
        case Unusual::DeviceLink:
            fs::create_symlink("/dev/zero", at);
            return;
        case Unusual::Folder:
            fs::create_directories(at);
            return;
        case Unusual::Sparse:
            std::ofstream(at, std::ios::binary).close();
            fs::resize_file(at, 3ull << 30);
            return;
        case Unusual::AtLimit:
        case Unusual::OverLimit: {
            std::string bytes = text;
            bytes.resize(limit + (what == Unusual::OverLimit ? 1 : 0), ' ');
            std::ofstream(at, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return;
        }
    }
}

// Runs `use`, which may meet the FIFO at `fifo`. Should it still be waiting after ten
// seconds, the FIFO is opened at both ends and closed again, so that an open, a read or a
// write waiting there ends, and the test fails: a service that blocks on a FIFO never
// stops the test run.
template <class Use>
auto without_hanging_on(const std::filesystem::path& fifo, Use use) -> decltype(use()) {
    auto running = std::async(std::launch::async, use);
    if (running.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        return running.get();
    }
#ifndef _WIN32
    // A writer whose reader goes away gets an error, not the signal.
    std::signal(SIGPIPE, SIG_IGN);
    while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
#endif
    auto result = running.get();
    // Only now: `use` may have been capturing the standard output, where failures go.
    ADD_FAILURE() << "waited on the FIFO " << fifo.string();
    return result;
}

}  // namespace quorvale::testing
