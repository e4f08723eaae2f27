#include "base/line_scanner.hpp"

#include <algorithm>

#include "json/utf8.hpp"

namespace windlass::base {

namespace {

// The length of the sequence a byte starts: 1 for ASCII and for bytes that start none.
std::size_t sequence_length(unsigned char c) {
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

LineScanner::LineScanner(std::size_t capacity) : capacity_(capacity) {
    line_.reserve(capacity);
}

bool LineScanner::push(std::string_view bytes, const Visitor& visit) {
    while (!bytes.empty() && !stopped_) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part =
            end == std::string_view::npos ? bytes : bytes.substr(0, end + 1);
        bytes.remove_prefix(part.size());
        if (!overlong_ && line_.size() + part.size() > capacity_) {
            overlong_ = true;
            overlong_utf8_ = true;
            pending_.clear();
            drop(line_);
            line_.clear();
        }
        if (overlong_) {
            drop(part);
        } else {
            line_ += part;
        }
        if (end != std::string_view::npos && !emit(visit)) stopped_ = true;
    }
    return !stopped_;
}

bool LineScanner::finish(const Visitor& visit) {
    if (stopped_) return false;
    if ((overlong_ || !line_.empty()) && !emit(visit)) stopped_ = true;
    return !stopped_;
}

bool LineScanner::emit(const Visitor& visit) {
    Line line;
    if (overlong_) {
        // A sequence still open at the line's end never gets its last bytes.
        line = Line{{}, true, overlong_utf8_ && pending_.empty()};
        overlong_ = false;
        pending_.clear();
    } else {
        line = Line{line_, false, json::is_valid_utf8(line_)};
    }
    const bool go_on = visit(line);
    line_.clear();
    return go_on;
}

// Checks the bytes of an overlong line as they pass: each piece up to the last complete
// sequence, the unfinished rest kept for the next piece.
void LineScanner::drop(std::string_view bytes) {
    if (!overlong_utf8_) return;
    if (!pending_.empty()) {
        const std::size_t length = sequence_length(static_cast<unsigned char>(pending_[0]));
        const std::size_t take = std::min(length - pending_.size(), bytes.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending_.size() < length) return;
        if (!json::is_valid_utf8(pending_)) {
            overlong_utf8_ = false;
            return;
        }
        pending_.clear();
    }
    std::size_t cut = bytes.size();
    for (std::size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - k]);
        if ((c & 0xC0) == 0x80) continue;
        if (sequence_length(c) > k) cut = bytes.size() - k;
        break;
    }
    if (!json::is_valid_utf8(bytes.substr(0, cut))) {
        overlong_utf8_ = false;
        return;
    }
    pending_.assign(bytes.substr(cut));
}

}  // namespace windlass::base
