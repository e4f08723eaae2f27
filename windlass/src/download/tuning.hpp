#pragma once
// Process-wide choices of how transfers work, for benchmarks.

namespace windlass::download::tuning {

// Body chunks are written on the loop thread by default (measured faster); true sends
// every chunk to the file workers instead.
bool body_writes_on_workers();
void set_body_writes_on_workers(bool on);

}  // namespace windlass::download::tuning
