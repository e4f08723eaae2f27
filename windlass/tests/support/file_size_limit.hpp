#pragma once
// A write broken off midway, for tests of what a failed write leaves behind (POSIX only).

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#include <utility>

namespace windlass::test_support {

// Runs `work` with this process's writes cut off past `bytes` of a file: a file-size limit,
// which binds root too. SIGXFSZ is ignored meanwhile, so a write past the limit fails with
// "File too large" instead of ending the program.
template <class Work>
auto with_file_size_limit(rlim_t bytes, Work&& work) {
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit small = before;
    small.rlim_cur = bytes;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto result = std::forward<Work>(work)();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    return result;
}

}  // namespace windlass::test_support
#endif
