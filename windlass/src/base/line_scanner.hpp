#pragma once
// The lines of a text from outside (a child's output, a jar manifest), taken in pieces as
// they are read, in memory that does not grow with the text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace windlass::base {

// Splits bytes into lines that end at "\n" (the "\n" stays with its line). A line of at
// most `capacity` bytes is handed over whole; a longer one is handed over as overlong,
// without its bytes, which are dropped as they come. Whether each line is valid UTF-8 is
// told either way.
class LineScanner {
  public:
    struct Line {
        std::string_view text;  // empty for an overlong line
        bool overlong = false;
        bool utf8 = true;
    };
    // Gets each line; answers false to stop the scan.
    using Visitor = std::function<bool(const Line&)>;

    explicit LineScanner(std::size_t capacity);

    // Hands over each line that `bytes` completes; false once the visitor stopped the
    // scan (then nothing more is handed over).
    bool push(std::string_view bytes, const Visitor& visit);
    // Hands over the last line when the text did not end with "\n".
    bool finish(const Visitor& visit);

  private:
    bool emit(const Visitor& visit);
    void drop(std::string_view bytes);

    std::size_t capacity_;
    std::string line_;
    bool overlong_ = false;
    // An overlong line: whether its bytes so far are UTF-8, and the start of a sequence
    // that the next piece completes.
    bool overlong_utf8_ = true;
    std::string pending_;
    bool stopped_ = false;
};

}  // namespace windlass::base
