#pragma once

#include <functional>
#include <string>
#include <vector>

namespace windlass::bench {

struct Case {
    std::string name;
    std::string bytes;  // empty when the document could not be loaded
    std::string missing_reason;
    std::function<bool(const std::string&)> read;
    // Read once for the memory figure only; the reader may refuse it.
    bool memory_only = false;
};

std::vector<Case> cases();

}  // namespace windlass::bench
