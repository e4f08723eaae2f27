#pragma once
// Process-wide choices of how transfers work, for benchmarks.

namespace windlass::download::tuning {

// Body chunks are written and hashed on the file workers by default, so that hashing
// overlaps the network (measured faster on large files, even on small ones); false writes
// them on the loop thread once the target is open.
bool body_writes_on_workers();
void set_body_writes_on_workers(bool on);

}  // namespace windlass::download::tuning
