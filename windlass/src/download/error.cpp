/*
 * Turns download errors into text in two forms: display() for messages and debug() for the nested
 * record form. EntryErrorKind visits its variant and passes an internal failure on to
 * InternalError's method of the same name.
 */
#include "download/error.hpp"

#include "json/debug_text.hpp"

namespace windlass::download {

std::string InternalError::display() const {
    // Presence decides, not the value: a stored code of 0 still has its text appended.
    if (!code_) return message_;
    return fmt::format("{}: {}", message_, code_->message());
}

std::string InternalError::debug() const {
    std::string out = "InternalError { message: ";
    json::append_debug_string(out, message_);
    out += ", code: ";
    if (code_) {
        // Gives category and number in place of the system text, for example "Some(generic 2)".
        out += fmt::format("Some({} {})", code_->category().name(), code_->value());
    } else {
        out += "None";
    }
    out += " }";
    return out;
}

std::optional<std::uint16_t> EntryErrorKind::status() const {
    if (auto* s = std::get_if<InvalidStatus>(&value)) return s->status;
    return std::nullopt;
}

std::string EntryErrorKind::display() const {
    // Needs an overload for each alternative of Value; std::visit does not compile if an added one
    // is left out. The same holds for the visitor in debug().
    struct Visitor {
        std::string operator()(InvalidSize) const { return "invalid size"; }
        std::string operator()(InvalidSha1) const { return "invalid sha1"; }
        std::string operator()(InvalidStatus s) const {
            return fmt::format("invalid status: {}", s.status);
        }
        std::string operator()(const InternalError& e) const {
            return fmt::format("internal: {}", e.display());
        }
    };
    return std::visit(Visitor{}, value);
}

std::string EntryErrorKind::debug() const {
    struct Visitor {
        std::string operator()(InvalidSize) const { return "InvalidSize"; }
        std::string operator()(InvalidSha1) const { return "InvalidSha1"; }
        std::string operator()(InvalidStatus s) const {
            return fmt::format("InvalidStatus({})", s.status);
        }
        std::string operator()(const InternalError& e) const {
            return fmt::format("Internal({})", e.debug());
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace windlass::download
