#pragma once
// Date-times as the vendor documents write them: RFC 3339, plus the looser forms
// seen in the wild (a missing offset, "+0100", "UTC", single-digit fields).
//
// Parsers check the syntax first, then the ranges, then what follows the offset,
// so an impossible date is OutOfRange even when junk trails it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace windlass::json {

// Kept as written: not converted to UTC.
struct DateTime {
    std::int32_t year;
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;  // 0..60; 60 is a leap second
    std::uint32_t nanosecond;
    std::int32_t offset_seconds;  // east of UTC

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class DateTimeError { TooShort, Invalid, OutOfRange, Trailing };

std::string_view message(DateTimeError error);

// Strict RFC 3339: "YYYY-MM-DD(T|t| )hh:mm:ss[.f+](Z|z|(+|-|U+2212)hh:mm)".
std::expected<DateTime, DateTimeError> parse_rfc3339(std::string_view text);

// Strict, with one repair on failure: a missing offset reads as "Z", and a trailing
// "+hhmm" / "-hhmm" as "+hh:mm". Errors are those of the text as given.
std::expected<DateTime, DateTimeError> parse_rfc3339_lenient(std::string_view text);

// Loose: one- or two-digit fields, years of any width after an explicit sign,
// whitespace between the fields, an offset of "UTC", "Z" or "+hh[:]mm". The offset
// is required; only whitespace may follow it.
std::expected<DateTime, DateTimeError> parse_rfc3339_relaxed(std::string_view text);

// RFC 3339 with "T", the shortest of 0, 3, 6 or 9 fraction digits that is exact, and
// "Z" for a zero offset. Seconds of an offset are dropped.
void append_rfc3339(std::string& out, const DateTime& value);

}  // namespace windlass::json
