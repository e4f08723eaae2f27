/*
 * Defines the error values that a failed download carries. EntryErrorKind wraps one of four
 * alternatives in a variant: three small types for a bad response and InternalError for everything
 * else, which pairs a message with an optional system code. All of them compare by value, and the
 * fmt formatters at the end print the display() text.
 */
#pragma once
// Why one entry of a download failed.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include <fmt/format.h>

namespace windlass::download {

// An owned failure of the machinery (client, file system, transport). Plain data, so it
// moves between threads freely.
class InternalError {
  public:
    // Explicit, so a plain string never turns into an error unnoticed.
    explicit InternalError(std::string message) : message_(std::move(message)) {}
    InternalError(std::string message, std::error_code code)
        : message_(std::move(message)), code_(code) {}

    const std::string& message() const { return message_; }
    const std::optional<std::error_code>& code() const { return code_; }

    // "message" or "message: system text".
    std::string display() const;
    std::string debug() const;

    // Compares message and code, so equal messages with different codes are different errors.
    friend bool operator==(const InternalError&, const InternalError&) = default;

  private:
    std::string message_;
    std::optional<std::error_code> code_;
};

// Carries no data, so two values are always equal. The operator is still needed: comparing the
// variant requires it of each alternative.
struct InvalidSize {
    friend bool operator==(InvalidSize, InvalidSize) = default;
};
struct InvalidSha1 {
    friend bool operator==(InvalidSha1, InvalidSha1) = default;
};
struct InvalidStatus {
    std::uint16_t status;
    friend bool operator==(InvalidStatus, InvalidStatus) = default;
};

// Alternatives in this order: InvalidSize, InvalidSha1, InvalidStatus, Internal.
class EntryErrorKind {
  public:
    using Value = std::variant<InvalidSize, InvalidSha1, InvalidStatus, InternalError>;

    // These constructors are implicit on purpose of use: Entry::download puts an InternalError
    // straight into the kind field of an EntryError.
    EntryErrorKind(InvalidSize v) : value(v) {}
    EntryErrorKind(InvalidSha1 v) : value(v) {}
    EntryErrorKind(InvalidStatus v) : value(v) {}
    EntryErrorKind(InternalError v) : value(std::move(v)) {}

    bool is_invalid_size() const { return std::holds_alternative<InvalidSize>(value); }
    bool is_invalid_sha1() const { return std::holds_alternative<InvalidSha1>(value); }
    std::optional<std::uint16_t> status() const;
    // Null for the other alternatives. The pointer refers into this object and is good only while
    // value keeps its InternalError.
    const InternalError* internal() const { return std::get_if<InternalError>(&value); }

    // "invalid size", "invalid sha1", "invalid status: 404", "internal: ...".
    std::string display() const;
    // "InvalidSize", "InvalidStatus(404)", "Internal(InternalError { ... })".
    std::string debug() const;

    friend bool operator==(const EntryErrorKind&, const EntryErrorKind&) = default;

    Value value;
};

}  // namespace windlass::download

// Inheriting the string_view formatter brings its parse(), so width and alignment work: "{:>30}"
// pads the displayed text.
template <>
struct fmt::formatter<windlass::download::InternalError> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const windlass::download::InternalError& error, Context& ctx) const {
        // The temporary string from display() lives until the end of this statement, by which time
        // its characters are written to the output.
        return fmt::formatter<std::string_view>::format(error.display(), ctx);
    }
};

template <>
struct fmt::formatter<windlass::download::EntryErrorKind> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const windlass::download::EntryErrorKind& kind, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(kind.display(), ctx);
    }
};
