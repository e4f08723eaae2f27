#include "main/error.hpp"

#include <fmt/format.h>

namespace quorvale {

Error Error::with_cause(std::string message, Error cause) {
    Error out;
    out.messages_.reserve(cause.messages_.size() + 1);
    out.messages_.push_back(std::move(message));
    for (auto& text : cause.messages_)
        out.messages_.push_back(std::move(text));
    out.details_ = std::move(cause.details_);
    return out;
}

Error Error::with_details(std::vector<std::string> lines) && {
    details_ = std::move(lines);
    return std::move(*this);
}

Error Error::with_cause(std::string message, std::string cause) {
    return with_cause(std::move(message), Error(std::move(cause)));
}

Error Error::io(const std::error_code& code) {
    return Error(io_text(code));
}

std::string io_text(const std::error_code& code) {
    return fmt::format("{} (os error {})", code.message(), code.value());
}

std::vector<std::string> Error::causes() const {
    // For a single sentence the range is empty and so is the result.
    return {messages_.begin() + 1, messages_.end()};
}

std::string Error::one_line() const {
    std::string out;
    for (const auto& text : messages_) {
        if (!out.empty()) out += ": ";
        out += text;
    }
    return out;
}

namespace {

// A cause spanning several lines continues under the first one, indented.
void append_indented(std::string& out, const std::string& text, std::size_t indent) {
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(indent, ' ');
    }
}

}  // namespace

std::string Error::report() const {
    std::string out = "Error: " + message();
    if (messages_.size() > 1) {
        out += "\n\nCaused by:";
        const bool single = messages_.size() == 2;
        for (std::size_t i = 1; i < messages_.size(); ++i) {
            out += '\n';
            if (single) {
                out += "    ";
                append_indented(out, messages_[i], 4);
            } else {
                // The number takes five columns and ": " two more, hence the indent of 7 for
                // further lines. The first cause is at index 1 and is printed as 0.
                out += fmt::format("{:>5}: ", i - 1);
                append_indented(out, messages_[i], 7);
            }
        }
    }
    out += '\n';
    return out;
}

}  // namespace quorvale
