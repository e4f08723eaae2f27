#include "base/check_files.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "base/check_file.hpp"

namespace windlass::base {

namespace {

unsigned worker_count(std::span<const FileCheck> checks, unsigned threads) {
    if (threads == 0) {
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxCheckThreads);
    }
    const std::size_t hashed = std::count_if(
        checks.begin(), checks.end(), [](const FileCheck& check) { return check.expected_sha1; });
    // Metadata reads cost less than handing them to another thread.
    if (hashed < 2) return 1;
    return static_cast<unsigned>(std::min<std::size_t>(threads, hashed));
}

}  // namespace

std::vector<std::expected<bool, BaseError>> check_files(std::span<const FileCheck> checks,
                                                        unsigned threads) {
    std::vector<std::expected<bool, BaseError>> results(checks.size());
    const unsigned workers = worker_count(checks, threads);
    if (workers <= 1) {
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const FileCheck& check = checks[i];
            results[i] =
                check_file(check.file, check.expected_size, check.expected_sha1, check.missing_ok);
            if (!results[i]) break;
        }
        return results;
    }

    // Each worker takes the next index. After a failure no later check is started,
    // so nothing is read that the sequential walk would have left alone, except
    // what was already under way.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> first_failure{checks.size()};
    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= checks.size() || i > first_failure.load(std::memory_order_acquire)) return;
            const FileCheck& check = checks[i];
            auto answer =
                check_file(check.file, check.expected_size, check.expected_sha1, check.missing_ok);
            const bool failed = !answer;
            results[i] = std::move(answer);
            if (failed) {
                std::size_t seen = first_failure.load(std::memory_order_relaxed);
                while (i < seen &&
                       !first_failure.compare_exchange_weak(seen, i, std::memory_order_acq_rel)) {
                }
            }
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (unsigned n = 1; n < workers; ++n) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones made and this one still cover every index
        }
    }
    work();
    for (std::thread& thread : pool)
        thread.join();
    return results;
}

}  // namespace windlass::base
