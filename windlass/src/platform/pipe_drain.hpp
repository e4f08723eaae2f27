#pragma once
// Reading the output of several children at once while they run, so that none of them
// blocks on a full pipe, and never waiting longer than asked.

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace windlass::platform {

struct PipeOutput {
    PipeEnd* pipe;
    // Receives the bytes, up to `limit`; later bytes are read and dropped.
    std::string* text;
    std::size_t limit;
    // When set, gets every byte instead, piece by piece as it is read, so that output of
    // any length can be looked through in bounded memory (`text` and `limit` unused).
    std::function<void(std::string_view)> receive = nullptr;
};

// Reads what the open pipes deliver until `timeout` has passed (a zero timeout: what is
// there now), appending to their texts. A pipe whose writers have all closed it is
// closed here; returns early once every pipe is closed.
void drain_pipes(std::span<const PipeOutput> pipes, std::chrono::milliseconds timeout);

}  // namespace windlass::platform
