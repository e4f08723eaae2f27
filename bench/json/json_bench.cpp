// Reading speed of the typed document readers against a DOM parse of the same bytes.
//
//   build/json-bench [SECONDS_PER_CASE]
//
// Each case reads the same bytes from memory many times and prints MB/s for the
// record reader and for nlohmann::json's DOM parse. The record reader builds the
// typed records (digests decoded, maps filled); the DOM parse only builds its tree.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `once` repeatedly for about `seconds`; gives MB/s over `bytes` per run.
double throughput(std::size_t bytes, double seconds, const std::function<bool()>& once) {
    if (!once()) return -1;  // warm-up, and a check that the case reads at all
    std::size_t runs = 0;
    auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        if (!once()) return -1;
        ++runs;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < seconds);
    return static_cast<double>(bytes) * static_cast<double>(runs) / elapsed.count() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    fmt::print("{:<34} {:>10} {:>14} {:>14} {:>7}\n", "document", "bytes", "records MB/s",
               "DOM MB/s", "ratio");
    for (const windlass::bench::Case& c : windlass::bench::cases()) {
        if (c.bytes.empty()) {
            fmt::print("{:<34} (missing: {})\n", c.name, c.missing_reason);
            continue;
        }
        double typed = throughput(c.bytes.size(), seconds, [&] { return c.read(c.bytes); });
        double dom = throughput(c.bytes.size(), seconds, [&] {
            auto value = nlohmann::json::parse(c.bytes, nullptr, false);
            return !value.is_discarded();
        });
        if (typed < 0) {
            fmt::print("{:<34} the record reader refused the document\n", c.name);
            continue;
        }
        fmt::print("{:<34} {:>10} {:>14.1f} {:>14.1f} {:>7.2f}\n", c.name, c.bytes.size(), typed,
                   dom, typed / dom);
    }
    return 0;
}
