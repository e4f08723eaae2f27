#pragma once
// Reading the output of several children at once while they run, so that none of them
// blocks on a full pipe, and never waiting longer than asked.

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "platform/process.hpp"

namespace windlass::platform {

struct PipeOutput {
    PipeEnd* pipe;
    // Receives the bytes, up to `limit`; later bytes are read and dropped.
    std::string* text;
    std::size_t limit;
};

// Reads what the open pipes deliver until `timeout` has passed (a zero timeout: what is
// there now), appending to their texts. A pipe whose writers have all closed it is
// closed here; returns early once every pipe is closed.
void drain_pipes(std::span<const PipeOutput> pipes, std::chrono::milliseconds timeout);

}  // namespace windlass::platform
