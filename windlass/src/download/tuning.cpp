/*
 * Holds one process-wide atomic flag, initially true; the relaxed read puts no other memory access
 * in order.
 */
#include "download/tuning.hpp"

#include <atomic>

namespace windlass::download::tuning {
namespace {
std::atomic<bool> writes_on_workers{true};
}  // namespace

bool body_writes_on_workers() {
    return writes_on_workers.load(std::memory_order_relaxed);
}
void set_body_writes_on_workers(bool on) {
    writes_on_workers = on;
}

}  // namespace windlass::download::tuning
