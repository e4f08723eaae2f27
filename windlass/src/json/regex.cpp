/*
 * Compiles a pattern once with RE2 and keeps its source text beside it for writing back.
 */
#include "json/regex.hpp"

#include <re2/re2.h>

namespace windlass::json {

std::expected<Regex, std::string> Regex::compile(std::string source) {
    auto compiled = std::make_shared<re2::RE2>(source, re2::RE2::Quiet);
    if (!compiled->ok()) return std::unexpected(compiled->error());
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
