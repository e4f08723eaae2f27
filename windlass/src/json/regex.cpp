#include "json/regex.hpp"

#include <re2/re2.h>

#include "json/debug_text.hpp"

namespace windlass::json {
namespace {

// The engine's message is "<what>: <the part of the pattern at fault>", and that part may
// be the whole pattern: it is quoted as any value from a document is.
std::string engine_message(std::string_view message) {
    const std::size_t colon = message.find(": ");
    if (colon == std::string_view::npos) return quoted_value(message);
    return std::string(message.substr(0, colon + 2)) + quoted_value(message.substr(colon + 2));
}

}  // namespace

std::expected<Regex, std::string> Regex::compile(std::string source) {
    auto compiled = std::make_shared<re2::RE2>(source, re2::RE2::Quiet);
    if (!compiled->ok()) return std::unexpected(engine_message(compiled->error()));
    Regex regex;
    regex.compiled_ = std::move(compiled);
    regex.source_ = std::move(source);
    return regex;
}

bool Regex::search(std::string_view text) const {
    // Without a compiled pattern nothing matches; otherwise the match is unanchored, so "b" is
    // found in "abc".
    return compiled_ &&
           re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *compiled_);
}

}  // namespace windlass::json
