#pragma once
// What a tool printed, as lines.

#include <sstream>
#include <string>
#include <vector>

namespace windlass::test_support {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

}  // namespace windlass::test_support
