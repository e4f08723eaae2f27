#pragma once
// What a tool printed, as lines.

#include <sstream>
#include <string>
#include <vector>

namespace windlass::test_support {

// Windows programs write their standard output as text, each line end as CR LF.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.ends_with('\r')) line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The text with each CR LF as LF.
inline std::string lf_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace windlass::test_support
