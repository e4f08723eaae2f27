/*
 * Builds indented JSON by appending to one string, while a stack of open levels decides where
 * commas and line breaks go. Callers must pair each begin with its end, since closing reads the
 * top level unchecked.
 */
#include "main/pretty_json.hpp"

#include "json/write.hpp"

namespace quorvale {

void PrettyJson::newline() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void PrettyJson::before_value() {
    // The key has already placed the comma and indentation, so its value stays on the same line.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (!levels_.back().empty) out_ += ',';
    levels_.back().empty = false;
    newline();
}

void PrettyJson::key(std::string_view name) {
    before_value();
    windlass::json::append_json_string(out_, name);
    out_ += ": ";
    after_key_ = true;
}

void PrettyJson::begin_object() {
    before_value();
    out_ += '{';
    levels_.push_back({});
}

void PrettyJson::begin_array() {
    before_value();
    out_ += '[';
    levels_.push_back({});
}

void PrettyJson::close(char bracket) {
    bool empty = levels_.back().empty;
    // Popped before the line break, so the bracket lines up with the parent's indentation.
    levels_.pop_back();
    if (!empty) newline();
    out_ += bracket;
}

void PrettyJson::end_object() {
    close('}');
}

void PrettyJson::end_array() {
    close(']');
}

void PrettyJson::string(std::string_view value) {
    before_value();
    windlass::json::append_json_string(out_, value);
}

std::string pretty_string_array(const std::vector<std::string>& values) {
    PrettyJson out;
    out.begin_array();
    for (const auto& value : values)
        out.string(value);
    out.end_array();
    return out.take();
}

}  // namespace quorvale
