#pragma once
// A regular expression compiled from a document, kept with its source text.
// Compiled with the engine's defaults (RE2: linear-time matching, so hostile
// patterns cannot blow up); shared and immutable once built.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace windlass::json {

class Regex {
  public:
    // The engine's message when the pattern does not compile, the pattern in it cut as
    // error texts quote values (quoted_value).
    static std::expected<Regex, std::string> compile(std::string source);

    // True when the expression matches somewhere in `text` (unanchored).
    bool search(std::string_view text) const;
    const std::string& source() const { return source_; }

    // Regexes compare by their source text.
    friend bool operator==(const Regex& a, const Regex& b) { return a.source_ == b.source_; }

  private:
    std::shared_ptr<const re2::RE2> compiled_;
    std::string source_;
};

}  // namespace windlass::json
