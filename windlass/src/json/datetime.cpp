/*
 * Reads date-time text into a DateTime and writes it back. A reader function moves a Cursor over
 * the text and fills Fields, finish checks the ranges and narrows the values, and parse_with then
 * judges whatever text is left. The strict and relaxed forms differ in the reader they pass and in
 * whether trailing whitespace is accepted; the lenient form wraps the strict one and retries once
 * on a repaired copy. Writing does no range checks, so it prints the fields as they stand.
 */
#include "json/datetime.hpp"

#include <cstddef>

namespace windlass::json {
namespace {

using Result = std::expected<DateTime, DateTimeError>;

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Century years need the 400 rule: 1900 is not a leap year, 2000 is.
constexpr bool is_leap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must already be known to lie in 1 to 12.
constexpr int days_in_month(std::int64_t year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Fields as read, wider than DateTime so that range checks see the true values.
struct Fields {
    std::int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t nanosecond = 0;
    int offset_sign = 1, offset_hours = 0, offset_minutes = 0;
};

Result finish(const Fields& f) {
    // The month tests must stay ahead of days_in_month: || stops at the first true term, which
    // keeps a month of 0 or 13 from indexing outside its table. A second of 60 passes at any time
    // of day, not just before midnight.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > days_in_month(f.year, f.month) ||
        f.hour > 23 || f.minute > 59 || f.second > 60 || f.offset_hours > 23 ||
        f.offset_minutes > 59) {
        return std::unexpected(DateTimeError::OutOfRange);
    }
    return DateTime{
        .year = static_cast<std::int32_t>(f.year),
        .month = static_cast<std::uint8_t>(f.month),
        .day = static_cast<std::uint8_t>(f.day),
        .hour = static_cast<std::uint8_t>(f.hour),
        .minute = static_cast<std::uint8_t>(f.minute),
        .second = static_cast<std::uint8_t>(f.second),
        .nanosecond = f.nanosecond,
        .offset_seconds = f.offset_sign * (f.offset_hours * 3600 + f.offset_minutes * 60),
    };
}

// Walks forward over text it does not own, so the text must outlive it. The accept methods treat a
// mismatch as a plain "no" and leave the error alone; the methods that go through fail record
// TooShort at the end of the text and Invalid on a wrong byte. A failed read does not move back
// over what it has consumed.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }
    // Neither peek nor skip checks for the end, so callers test at_end first.
    char peek() const { return *p_; }
    void skip() { ++p_; }

    bool accept(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    bool accept_space() {
        if (p_ == end_ || !is_space(*p_)) return false;
        ++p_;
        return true;
    }

    bool one_of(std::string_view set) {
        if (p_ == end_) return fail(DateTimeError::TooShort);
        if (set.find(*p_) == std::string_view::npos) return fail(DateTimeError::Invalid);
        ++p_;
        return true;
    }

    // Cannot fail, and returns the cursor so that a read can be chained behind it.
    Cursor& spaces() {
        while (p_ != end_ && is_space(*p_))
            ++p_;
        return *this;
    }

    // Exactly `count` digits.
    bool fixed(int count, int& out) {
        // Callers ask for at most four digits, so the int cannot overflow.
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (p_ == end_) return fail(DateTimeError::TooShort);
            if (!is_digit(*p_)) return fail(DateTimeError::Invalid);
            out = out * 10 + (*p_++ - '0');
        }
        return true;
    }

    // One or two digits.
    bool short_number(int& out) {
        // Takes a second digit whenever there is one: "7-" gives 7, while "123" gives 12 and
        // leaves the 3 for the next read to reject.
        if (!fixed(1, out)) return false;
        if (p_ != end_ && is_digit(*p_)) out = out * 10 + (*p_++ - '0');
        return true;
    }

    bool literal(char c) {
        if (p_ == end_) return fail(DateTimeError::TooShort);
        if (*p_ != c) return fail(DateTimeError::Invalid);
        ++p_;
        return true;
    }

    // Either letter case of an ASCII letter.
    bool letter(char upper) {
        if (p_ == end_) return fail(DateTimeError::TooShort);
        // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, as 't' (0x74) into
        // 'T' (0x54), so the argument must be a capital.
        if ((*p_ & ~0x20) != upper) return fail(DateTimeError::Invalid);
        ++p_;
        return true;
    }

    // Called after a '.': one or more digits; past the ninth they are skipped.
    bool fraction(std::uint32_t& out) {
        if (p_ == end_) return fail(DateTimeError::TooShort);
        if (!is_digit(*p_)) return fail(DateTimeError::Invalid);
        std::uint32_t value = 0;
        int digits = 0;
        // Extra digits are cut off, not rounded, and nine digits at most keep the value within 32
        // bits.
        for (; p_ != end_ && is_digit(*p_); ++p_) {
            if (digits < 9) {
                value = value * 10 + static_cast<std::uint32_t>(*p_ - '0');
                ++digits;
            }
        }
        // Scales a short fraction to nanoseconds: ".5" is read as 5 with one digit and grows to
        // 500000000.
        for (; digits < 9; ++digits)
            value *= 10;
        out = value;
        return true;
    }

    // "+", "-" or U+2212; anything else is Invalid.
    bool sign(int& out) {
        if (p_ == end_) return fail(DateTimeError::TooShort);
        if (*p_ == '+' || *p_ == '-') {
            out = *p_++ == '+' ? 1 : -1;
            return true;
        }
        static constexpr char minus[] = "\xE2\x88\x92";
        // The three bytes are the UTF-8 form of U+2212. Text that ends inside them is TooShort,
        // and any other character is Invalid.
        for (int i = 0; i < 3; ++i) {
            if (p_ == end_) return fail(DateTimeError::TooShort);
            if (*p_ != minus[i]) return fail(DateTimeError::Invalid);
            ++p_;
        }
        out = -1;
        return true;
    }

    // Records why reading stopped; always false.
    bool fail(DateTimeError e) {
        error_ = e;
        return false;
    }

    DateTimeError error() const { return error_; }

  private:
    const char* p_;
    const char* end_;
    DateTimeError error_ = DateTimeError::Invalid;
};

// The && chain stops at the first failed read, so the cursor's error belongs to the earliest
// problem in the text.
bool read_strict(Cursor& c, Fields& f) {
    int year = 0;
    if (!(c.fixed(4, year) && c.literal('-') && c.fixed(2, f.month) && c.literal('-') &&
          c.fixed(2, f.day) && c.one_of("Tt ") && c.fixed(2, f.hour) && c.literal(':') &&
          c.fixed(2, f.minute) && c.literal(':') && c.fixed(2, f.second))) {
        return false;
    }
    f.year = year;
    // Once the dot is taken, a digit must follow; "10:00:00.Z" is Invalid.
    if (c.accept('.') && !c.fraction(f.nanosecond)) return false;
    // Leaves the offset fields at their defaults, which amount to zero.
    if (c.accept('Z') || c.accept('z')) return true;
    return c.sign(f.offset_sign) && c.fixed(2, f.offset_hours) && c.literal(':') &&
           c.fixed(2, f.offset_minutes);
}

// A year of one to four digits, or of any width after an explicit sign.
bool relaxed_year(Cursor& c, std::int64_t& out) {
    c.spaces();
    const bool negative = c.accept('-');
    const bool signed_year = negative || c.accept('+');
    if (c.at_end()) return c.fail(DateTimeError::TooShort);
    if (!is_digit(c.peek())) return c.fail(DateTimeError::Invalid);
    // The magnitude of INT32_MIN still fits.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (int digits = 0; !c.at_end() && is_digit(c.peek()); ++digits) {
        // An unsigned year ends after four digits, so "20240-01-01" leaves a 0 where the '-' is
        // expected and fails as Invalid.
        if (!signed_year && digits == 4) break;
        value = value * 10 + (c.peek() - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the year is.
        if (value > limit) return c.fail(DateTimeError::OutOfRange);
        c.skip();
    }
    out = negative ? -value : value;
    return true;
}

bool read_relaxed(Cursor& c, Fields& f) {
    // Whitespace is not skipped before the "Tt " separator because a blank may be the separator
    // itself. Several blanks between day and hour work, since the hour skips the rest, but "5 T10"
    // fails: the blank is taken as the separator and T is no digit.
    if (!(relaxed_year(c, f.year) && c.spaces().literal('-') && c.spaces().short_number(f.month) &&
          c.spaces().literal('-') && c.spaces().short_number(f.day) && c.one_of("Tt ") &&
          c.spaces().short_number(f.hour) && c.spaces().literal(':') &&
          c.spaces().short_number(f.minute) && c.spaces().literal(':') &&
          c.spaces().short_number(f.second))) {
        return false;
    }
    if (c.accept('.') && !c.fraction(f.nanosecond)) return false;
    c.spaces();
    if (c.accept('Z') || c.accept('z')) return true;
    if (c.accept('U') || c.accept('u')) return c.letter('T') && c.letter('C');
    if (!(c.sign(f.offset_sign) && c.fixed(2, f.offset_hours))) return false;
    // Takes any run of colons and whitespace, even none, so "+0100", "+01:00" and "+01 : 00" read
    // alike. A bare "+01" then fails as TooShort.
    while (c.accept(':') || c.accept_space()) {
    }
    // A minute of 60 or more is out of range, not malformed.
    if (!c.at_end() && c.peek() >= '6' && c.peek() <= '9') {
        // Decided by the first digit alone, so "+01:7" is OutOfRange rather than TooShort.
        return c.fail(DateTimeError::OutOfRange);
    }
    return c.fixed(2, f.offset_minutes);
}

Result parse_with(bool (*read)(Cursor&, Fields&), std::string_view text, bool trailing_spaces) {
    Cursor c(text);
    Fields f;
    if (!read(c, f)) return std::unexpected(c.error());
    Result result = finish(f);
    if (!result) return result;
    if (trailing_spaces) c.spaces();
    if (!c.at_end()) return std::unexpected(DateTimeError::Trailing);
    return result;
}

// Appends `value` in decimal, zero-padded to at least `width` digits.
void append_number(std::string& out, std::uint64_t value, int width) {
    // Twenty digits hold the largest 64-bit value; width must not exceed that either. Digits are
    // stored lowest first and then written out backwards, so 7 at width 2 is stored as "70" and
    // appended as "07".
    char buffer[20];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; n < width; ++n)
        buffer[n] = '0';
    while (n > 0)
        out.push_back(buffer[--n]);
}

}  // namespace

std::string_view message(DateTimeError error) {
    switch (error) {
        case DateTimeError::TooShort:
            return "premature end of input";
        case DateTimeError::Invalid:
            return "input contains invalid characters";
        case DateTimeError::OutOfRange:
            return "input is out of range";
        case DateTimeError::Trailing:
            return "trailing input";
    }
    return "unknown date-time error";
}

std::expected<DateTime, DateTimeError> parse_rfc3339(std::string_view text) {
    // Shorter than "YYYY-MM-DDThh:mm:ss" is too short whatever it holds, which is
    // what sends the lenient reading to its "Z" repair.
    if (text.size() < 19) return std::unexpected(DateTimeError::TooShort);
    return parse_with(read_strict, text, false);
}

std::expected<DateTime, DateTimeError> parse_rfc3339_lenient(std::string_view text) {
    Result first = parse_rfc3339(text);
    if (first) return first;
    std::string repaired;
    // The strict reader also reports TooShort when only the offset is absent:
    // "2024-01-05T10:00:00" passes the length test, then runs out in sign, and the added Z
    // completes it. Text cut off earlier fails again.
    if (first.error() == DateTimeError::TooShort) {
        repaired.reserve(text.size() + 1);
        repaired.append(text);
        repaired.push_back('Z');
    } else if (first.error() == DateTimeError::Invalid) {
        std::size_t sign = text.find_last_of("+-");
        // Five bytes from the last sign to the end means a sign and four more, as in "+0100",
        // which becomes "+01:00".
        if (sign == std::string_view::npos || text.size() - sign != 5) return first;
        for (std::size_t i = sign + 1; i < text.size(); ++i) {
            // Keeps the split two bytes from the end from cutting through a multi-byte character.
            if (static_cast<unsigned char>(text[i]) >= 0x80) return first;
        }
        repaired.reserve(text.size() + 1);
        repaired.append(text.substr(0, text.size() - 2));
        repaired.push_back(':');
        repaired.append(text.substr(text.size() - 2));
    } else {
        return first;
    }
    Result second = parse_rfc3339(repaired);
    return second ? second : first;
}

std::expected<DateTime, DateTimeError> parse_rfc3339_relaxed(std::string_view text) {
    return parse_with(read_relaxed, text, true);
}

void append_rfc3339(std::string& out, const DateTime& value) {
    // Widened to 64 bits so that negating the smallest 32-bit year is defined.
    std::int64_t year = value.year;
    // Years outside 0 to 9999 carry a sign: 12024 becomes "+12024" and -5 becomes "-0005". The
    // relaxed parser can read these back; the strict one cannot.
    if (year < 0 || year > 9999) out.push_back(year < 0 ? '-' : '+');
    append_number(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
    out.push_back('-');
    append_number(out, value.month, 2);
    out.push_back('-');
    append_number(out, value.day, 2);
    out.push_back('T');
    append_number(out, value.hour, 2);
    out.push_back(':');
    append_number(out, value.minute, 2);
    out.push_back(':');
    append_number(out, value.second, 2);
    if (std::uint32_t ns = value.nanosecond; ns != 0) {
        out.push_back('.');
        // Drops trailing zeros in groups of three: 120000000 gives ".120", 5000 gives ".000005"
        // and 1500 needs all nine digits, ".000001500".
        if (ns % 1'000'000 == 0) {
            append_number(out, ns / 1'000'000, 3);
        } else if (ns % 1'000 == 0) {
            append_number(out, ns / 1'000, 6);
        } else {
            append_number(out, ns, 9);
        }
    }
    std::int64_t offset = value.offset_seconds;
    if (offset == 0) {
        out.push_back('Z');
        return;
    }
    out.push_back(offset < 0 ? '-' : '+');
    // The sign is already written, so the magnitude is split: -19800 seconds is 330 minutes,
    // giving "-05:30".
    std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    append_number(out, static_cast<std::uint64_t>(minutes / 60), 2);
    out.push_back(':');
    append_number(out, static_cast<std::uint64_t>(minutes % 60), 2);
}

}  // namespace windlass::json
