#pragma once
// The launcher's error values: a chain of context sentences, outermost first, each
// wrapping the error that caused it. The command line prints the whole chain under
// "Caused by:"; the window shows the one-line form.

#include <string>
#include <system_error>
#include <vector>

namespace quorvale {

class Error {
  public:
    explicit Error(std::string message) : messages_{std::move(message)} {}

    // `message` on top of `cause` (and its own causes).
    static Error with_cause(std::string message, Error cause);
    static Error with_cause(std::string message, std::string cause);
    // The operating system's error as it stands, with no sentence added.
    static Error io(const std::error_code& code);

    // The outermost sentence.
    const std::string& message() const { return messages_.front(); }
    // The causes under it, outermost first.
    std::vector<std::string> causes() const;
    // Every sentence, outermost first.
    const std::vector<std::string>& chain() const { return messages_; }

    // Lines that go with the error without being sentences of its chain (the failed
    // downloads of an install, one a line); a sentence put on top keeps them. Neither
    // `one_line` nor `report` holds them: the command line prints them on its own, the
    // window shows the first few under its error line.
    const std::vector<std::string>& details() const { return details_; }
    Error with_details(std::vector<std::string> lines) &&;

    // The sentences joined with ": ".
    std::string one_line() const;
    // "Error: " and the message, then, when there are causes, an empty line,
    // "Caused by:" and the causes (four spaces for a single one, numbered from 0 in a
    // field of five otherwise), ending with a line feed.
    std::string report() const;

  private:
    Error() = default;
    std::vector<std::string> messages_;
    std::vector<std::string> details_;
};

// The system's own text for an I/O error.
std::string io_text(const std::error_code& code);

}  // namespace quorvale
