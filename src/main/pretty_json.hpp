#pragma once
// The launcher's own JSON records as it writes them: pretty, two spaces a level, UTF-8
// without a byte-order mark and no line feed after the last bracket. Strings are
// escaped as the core's compact writer does it.

#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

class PrettyJson {
  public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // A member's key inside an object; its value follows.
    void key(std::string_view name);
    void string(std::string_view value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void before_value();
    void close(char bracket);
    void newline();

    struct Level {
        bool empty = true;
    };
    std::string out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

// A list of texts: "[", one element a line, "]"; "[]" when empty.
std::string pretty_string_array(const std::vector<std::string>& values);

}  // namespace quorvale
