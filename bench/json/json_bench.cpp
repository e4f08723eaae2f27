// Reading speed of the typed document readers against a DOM parse of the same bytes.
//
//   build/json-bench [SECONDS_PER_CASE]
//
// Each case reads the same bytes from memory many times and prints MB/s for the
// record reader and for nlohmann::json's DOM parse. The record reader builds the
// typed records (digests decoded, maps filled); the DOM parse only builds its tree.
// "peak MiB" is the most heap the record reader held at once during one read (the
// document's own bytes not counted), beside the goal of 4x the document plus 16 MiB.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.hpp"

// Every allocation of the program is counted, to learn the peak of one read.
namespace heap {
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size) {
    // The size sits before the block, so that a free knows what it gives back.
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr) throw std::bad_alloc();
    *block = size;
    const std::size_t now = in_use.fetch_add(size) + size;
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void release(void* pointer) {
    if (pointer == nullptr) return;
    auto* block =
        reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    in_use.fetch_sub(*block);
    std::free(block);
}
}  // namespace heap

void* operator new(std::size_t size) {
    return heap::allocate(size);
}
void* operator new[](std::size_t size) {
    return heap::allocate(size);
}
void operator delete(void* pointer) noexcept {
    heap::release(pointer);
}
void operator delete[](void* pointer) noexcept {
    heap::release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    heap::release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    heap::release(pointer);
}

namespace {

using Clock = std::chrono::steady_clock;

// The heap held at most during one run of `once`, above what was held before.
double peak_mib(const std::function<bool()>& once) {
    const std::size_t before = heap::in_use.load();
    heap::peak.store(before);
    (void)once();
    return static_cast<double>(heap::peak.load() - before) / (1 << 20);
}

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
    fmt::print("{:<34} {:>10} {:>14} {:>14} {:>7} {:>10} {:>10}\n", "document", "bytes",
               "records MB/s", "DOM MB/s", "ratio", "peak MiB", "goal MiB");
    for (const windlass::bench::Case& c : windlass::bench::cases()) {
        if (c.bytes.empty()) {
            fmt::print("{:<34} (missing: {})\n", c.name, c.missing_reason);
            continue;
        }
        const double peak = peak_mib([&] { return c.read(c.bytes); });
        const double goal = 4.0 * static_cast<double>(c.bytes.size()) / (1 << 20) + 16;
        if (c.memory_only) {
            fmt::print("{:<34} {:>10} {:>14} {:>14} {:>7} {:>10.1f} {:>10.1f}\n", c.name,
                       c.bytes.size(), "-", "-", "-", peak, goal);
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
        fmt::print("{:<34} {:>10} {:>14.1f} {:>14.1f} {:>7.2f} {:>10.1f} {:>10.1f}\n", c.name,
                   c.bytes.size(), typed, dom, typed / dom, peak, goal);
    }
    return 0;
}
