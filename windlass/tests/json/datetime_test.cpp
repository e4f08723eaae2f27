/*
 * Checks the three date readers and the writer. The strict reader takes full RFC 3339 texts, the
 * lenient one repairs a missing offset or offset colon, and the relaxed one also takes blanks,
 * short fields and signed years. Rows of text and expected value or error go through two shared
 * helpers that accept any of the readers. The writer is checked by its exact text and by reading
 * that text back with the strict reader.
 */
#include "json/datetime.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace windlass::json {

// Readable failures.
void PrintTo(const DateTime& t, std::ostream* out) {
    // The raw offset and nanoseconds are printed beside the text because the text drops the
    // seconds of an offset, so two unequal values could otherwise look the same.
    std::string text;
    append_rfc3339(text, t);
    *out << text << " (offset " << t.offset_seconds << " s, " << t.nanosecond << " ns)";
}
// GoogleTest finds these printers through the namespace of their argument, so they must stay
// outside the unnamed namespace below.
void PrintTo(DateTimeError e, std::ostream* out) {
    *out << message(e);
}

namespace {

using E = DateTimeError;
using Parser = std::expected<DateTime, DateTimeError> (*)(std::string_view);

// Takes plain ints so that rows can be written with bare numbers; they are narrowed to 8 bits
// without a check. The offset is in seconds, positive for +hh:mm.
DateTime at(std::int32_t year, int month, int day, int hour, int minute, int second,
            std::uint32_t nanosecond = 0, std::int32_t offset = 0) {
    return {year,
            static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day),
            static_cast<std::uint8_t>(hour),
            static_cast<std::uint8_t>(minute),
            static_cast<std::uint8_t>(second),
            nanosecond,
            offset};
}

// A text and the value it must read as.
struct Good {
    std::string_view text;
    DateTime want;
};
// A text and the exact error it must give, since the kind of error is part of the contract.
struct Bad {
    std::string_view text;
    DateTimeError want;
};

// The assertion returns from this helper alone, so the caller's loop goes on with the next row.
void expect_reads(Parser parse, const Good& c) {
    auto got = parse(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << message(got.error());
    EXPECT_EQ(*got, c.want) << c.text;
}

// A reader that wrongly succeeds ends the helper here, before error() is called on a result that
// has none.
void expect_fails(Parser parse, const Bad& c) {
    auto got = parse(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error(), c.want) << c.text << ": " << message(got.error());
}

// A heap copy of exactly the text, so that reading past its end is caught by sanitizers.
std::vector<char> exact(std::string_view text) {
    return {text.begin(), text.end()};
}

const DateTime ten = at(2010, 1, 1, 10, 0, 0);

TEST(DateTimeStrict, ReadsWellFormedTexts) {
    // Offsets are signed seconds: -03:30 is -(3 * 3600 + 30 * 60) = -12600. The bytes E2 88 92 are
    // the Unicode minus sign, accepted like a hyphen; the literal is split after them because the
    // digits that follow would be taken into the hex escape. Second 60 is accepted for leap
    // seconds.
    const Good cases[] = {
        {"2010-01-01T10:00:00Z", ten},
        {"2010-01-01t10:00:00z", ten},
        {"2010-01-01 10:00:00.5-03:30", at(2010, 1, 1, 10, 0, 0, 500'000'000, -12600)},
        {"2010-01-01T10:00:00+01:00", at(2010, 1, 1, 10, 0, 0, 0, 3600)},
        {"2010-01-01T10:00:00\xE2\x88\x92"
         "05:30",
         at(2010, 1, 1, 10, 0, 0, 0, -19800)},
        {"2010-01-01T10:00:00+23:59", at(2010, 1, 1, 10, 0, 0, 0, 86340)},
        {"2010-01-01T10:00:00-00:00", ten},
        // Digits past the ninth are read and dropped, not rounded.
        {"2010-01-01T10:00:00.1234567899999Z", at(2010, 1, 1, 10, 0, 0, 123'456'789)},
        {"2010-01-01T10:00:00.000000001Z", at(2010, 1, 1, 10, 0, 0, 1)},
        {"2016-12-31T23:59:60Z", at(2016, 12, 31, 23, 59, 60)},
        {"0000-01-01T00:00:00Z", at(0, 1, 1, 0, 0, 0)},
        {"9999-12-31T23:59:59Z", at(9999, 12, 31, 23, 59, 59)},
        {"2000-02-29T00:00:00Z", at(2000, 2, 29, 0, 0, 0)},
        {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
    };
    for (const auto& c : cases)
        expect_reads(parse_rfc3339, c);
}

// The errors tell apart a text that ends too early, a wrong character, a number outside its range
// and extra text after a complete date.
TEST(DateTimeStrict, ClassifiesFailures) {
    // Dates are checked against the calendar: 1900 is divisible by 100 but not by 400, so it has
    // no 29 February, while 2000 in the rows above has one. An offset without its colon is invalid
    // here and accepted by the lenient reader alone of these two.
    const Bad cases[] = {
        {"", E::TooShort},
        {"2010-01-01", E::TooShort},
        {"2010-01-01T10:00:00", E::TooShort},
        {"2010-01-01T10:00:00+01", E::TooShort},
        {"2010-01-01T10:00:00.", E::TooShort},
        {"2010-01-01T10:00:00\xE2\x88", E::TooShort},
        {"2010-01-01T10:00:00 +0100", E::Invalid},
        {"2010-01-01T10:00:00+0100", E::Invalid},
        {"2010-1-01T10:00:00Z", E::Invalid},
        {"2010-01-01X10:00:00Z", E::Invalid},
        {"2010-01-01T10:00:00.Z", E::Invalid},
        {"2010-01-01T10:00:00\xE2\x88\x93"
         "01:00",
         E::Invalid},
        {"2010-01-01T10:00:00UTC", E::Invalid},
        // Under 19 characters is too short, whatever the characters are.
        {"x", E::TooShort},
        {"2010/01/01", E::TooShort},
        {"2010-01-01T1x:00:0", E::TooShort},
        {"x010-01-01T10:00:00", E::Invalid},
        {"2010-13-01T10:00:00Z", E::OutOfRange},
        {"2010-00-01T10:00:00Z", E::OutOfRange},
        {"2010-01-00T10:00:00Z", E::OutOfRange},
        {"2010-02-30T10:00:00Z", E::OutOfRange},
        {"2010-04-31T10:00:00Z", E::OutOfRange},
        {"2023-02-29T10:00:00Z", E::OutOfRange},
        {"1900-02-29T10:00:00Z", E::OutOfRange},
        {"2010-01-01T24:00:00Z", E::OutOfRange},
        {"2010-01-01T10:60:00Z", E::OutOfRange},
        {"2010-01-01T10:00:61Z", E::OutOfRange},
        {"2010-01-01T10:00:00+24:00", E::OutOfRange},
        {"2010-01-01T10:00:00+01:60", E::OutOfRange},
        {"2010-01-01T10:00:00Zx", E::Trailing},
        {"2010-01-01T10:00:00+01:00 ", E::Trailing},
        {"2010-01-01T10:00:00+01:000", E::Trailing},
    };
    for (const auto& c : cases)
        expect_fails(parse_rfc3339, c);
}

// Each cut of a good text must stop at its end, whatever lies behind it in memory.
TEST(DateTimeStrict, EveryPrefixOfAGoodTextIsTooShort) {
    const std::string_view full = "2010-01-01T10:00:00.123+01:00";
    // Stops one short of the full length, as the whole text is valid.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const std::vector<char> cut = exact(full.substr(0, n));
        // Passed with an explicit length, since the copy has no terminating zero.
        auto got = parse_rfc3339({cut.data(), cut.size()});
        ASSERT_FALSE(got.has_value()) << n;
        EXPECT_EQ(got.error(), E::TooShort) << full.substr(0, n);
    }
}

// A million digits must neither overflow the number nor fail: the first nine count, the rest are
// skipped.
TEST(DateTimeStrict, HugeFractionIsSkipped) {
    std::string text = "2010-01-01T10:00:00." + std::string(1'000'000, '7') + "Z";
    auto got = parse_rfc3339(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->nanosecond, 777'777'777u);
}

// A text without an offset is read as UTC, and "+0100" is read as "+01:00". Texts that are already
// valid give the same value as with the strict reader.
TEST(DateTimeLenient, RepairsMissingOffsetAndColon) {
    const Good cases[] = {
        {"2010-01-01T10:00:00Z", ten},
        {"2010-01-01T10:00:00+01:00", at(2010, 1, 1, 10, 0, 0, 0, 3600)},
        {"2010-01-01 10:00:00.5-03:30", at(2010, 1, 1, 10, 0, 0, 500'000'000, -12600)},
        {"2010-01-01T10:00:00", ten},
        {"2010-01-01T10:00:00.25", at(2010, 1, 1, 10, 0, 0, 250'000'000)},
        {"2010-01-01T10:00:00+0100", at(2010, 1, 1, 10, 0, 0, 0, 3600)},
        {"2010-01-01T10:00:00-0530", at(2010, 1, 1, 10, 0, 0, 0, -19800)},
    };
    for (const auto& c : cases)
        expect_reads(parse_rfc3339_lenient, c);
}

// A failed repair reports the error of the text as given.
TEST(DateTimeLenient, FailuresKeepTheFirstError) {
    // For "2010-13-01T10:00:00" the strict reader finds no offset and says too short. With an
    // offset added, month 13 would be out of range, but that second error is not the one reported.
    const Bad cases[] = {
        {"2010-01-01", E::TooShort},
        {"2010/01/01T10:00", E::TooShort},
        {"2010-01-01T10:00:00+01", E::TooShort},
        {"2010-01-01T10:00:00 +0100", E::Invalid},
        {"2010-01-01T10:00:00+01x0", E::Invalid},
        {"2010-01-01T10:00:00+010", E::Invalid},
        {"2010-01-01T10:00:00+01000", E::Invalid},
        // Non-ASCII in the last four bytes: no colon is put inside a character.
        {"2010-01-01T10:00:00+\xC3\xA9\xC3\xA9", E::Invalid},
        // Repaired, but then out of range: still the first error.
        {"2010-01-01T10:00:00+2400", E::Invalid},
        {"2010-13-01T10:00:00", E::TooShort},
        {"2010-13-01T10:00:00Z", E::OutOfRange},
        {"2010-01-01T10:00:00Zx", E::Trailing},
    };
    for (const auto& c : cases)
        expect_fails(parse_rfc3339_lenient, c);
}

// The relaxed reader differs by accepting blanks around the separators and at the end, fields of
// one digit, and "UTC" in any case.
TEST(DateTimeRelaxed, ReadsLooseTexts) {
    const DateTime t = at(2024, 6, 13, 8, 32, 38);
    // "+01: :30" shows that colons and blanks may mix inside an offset: 3600 + 30 * 60 = 5400.
    // Years beyond four digits need a sign and may fill the whole 32-bit range. The smallest is
    // written as a subtraction because 2147483648 itself does not fit in 32 signed bits.
    const Good cases[] = {
        {"2024-06-13T08:32:38+00:00", t},
        {"2024-06-13 08:32:38+0000", t},
        {"2024-06-13t08:32:38z", t},
        {"2024-06-13T08:32:38 UTC", t},
        {"2024-06-13T08:32:38uTc", t},
        {"2024-06-13T08:32:38Z ", t},
        {"2024-06-13T08:32:38Z\t\r\n", t},
        {"2024-6-3T8:32:38.5-05:30", at(2024, 6, 3, 8, 32, 38, 500'000'000, -19800)},
        {" 2024 - 06 -13T 08 : 32 :38 Z", t},
        {"2024-06-13T08:32:38.5 Z", at(2024, 6, 13, 8, 32, 38, 500'000'000)},
        {"2024-06-13T08:32:38+01 00", at(2024, 6, 13, 8, 32, 38, 0, 3600)},
        {"2024-06-13T08:32:38+01: :30", at(2024, 6, 13, 8, 32, 38, 0, 5400)},
        {"2024-06-13T08:32:38\xE2\x88\x92"
         "01:00",
         at(2024, 6, 13, 8, 32, 38, 0, -3600)},
        {"2024-06-13T08:32:38+23:59", at(2024, 6, 13, 8, 32, 38, 0, 86340)},
        {"7-1-1T0:0:0Z", at(7, 1, 1, 0, 0, 0)},
        {"+12345-01-01T00:00:00Z", at(12345, 1, 1, 0, 0, 0)},
        {"-0044-03-15T12:00:00Z", at(-44, 3, 15, 12, 0, 0)},
        {"+0000000000000002024-06-13T08:32:38Z", t},
        {"+2147483647-01-01T00:00:00Z", at(2147483647, 1, 1, 0, 0, 0)},
        {"-2147483648-01-01T00:00:00Z", at(-2147483647 - 1, 1, 1, 0, 0, 0)},
        {"2016-12-31T23:59:60Z", at(2016, 12, 31, 23, 59, 60)},
    };
    for (const auto& c : cases)
        expect_reads(parse_rfc3339_relaxed, c);
}

TEST(DateTimeRelaxed, ClassifiesFailures) {
    // Relaxed does not mean without limits: an offset is still required and its hours need two
    // digits. In "+01:9" the minute cannot be valid whatever follows, so it is out of range, while
    // "+01:0" could still be completed and is too short.
    const Bad cases[] = {
        {"", E::TooShort},
        {"2024-06-13", E::TooShort},
        {"2024-06-13T08:32:38", E::TooShort},
        {"2024-06-13T08:32:38 ", E::TooShort},
        {"2024-06-13T08:32:38+01", E::TooShort},
        {"2024-06-13T08:32:38+01: ", E::TooShort},
        {"2024-06-13T08:32:38 UT", E::TooShort},
        {"2024-06-13T08:32:38.", E::TooShort},
        {"2024-06-13X08:32:38Z", E::Invalid},
        {"2024-06-13 T08:32:38Z", E::Invalid},  // one separator only
        {"2024-06-13T08:32:38 UTX", E::Invalid},
        {"2024-06-13T08:32:38+1:00", E::Invalid},
        {"2024-06-13T08:32:38+01:0", E::TooShort},
        {"2024-06-13T08:32:38+01:0x", E::Invalid},
        {"2024-06-13T08:32:38.Z", E::Invalid},
        {"2024-006-13T08:32:38Z", E::Invalid},
        {"12345-01-01T00:00:00Z", E::Invalid},  // five digits need a sign
        {"2024-06-13T083:32:38Z", E::Invalid},
        {"2024-06-13T08:32:38 .5Z", E::Invalid},
        {"+-2024-06-13T08:32:38Z", E::Invalid},
        {"2024-06-13T08:32:38+01:60", E::OutOfRange},
        {"2024-06-13T08:32:38+01:9", E::OutOfRange},
        {"2024-06-13T08:32:38+24:00", E::OutOfRange},
        {"2024-06-31T08:32:38Z", E::OutOfRange},
        {"2023-2-29T08:32:38Z", E::OutOfRange},
        {"2024-06-13T24:32:38Z", E::OutOfRange},
        {"2024-06-13T08:60:38Z", E::OutOfRange},
        {"2024-06-13T08:32:61Z", E::OutOfRange},
        {"+2147483648-01-01T00:00:00Z", E::OutOfRange},
        {"-2147483649-01-01T00:00:00Z", E::OutOfRange},
        {"2024-06-13T08:32:38Zx", E::Trailing},
        {"2024-06-13T08:32:38Z Z", E::Trailing},
        {"2024-06-13T08:32:38+01:000", E::Trailing},
    };
    for (const auto& c : cases)
        expect_fails(parse_rfc3339_relaxed, c);
}

TEST(DateTimeRelaxed, EveryPrefixOfAGoodTextIsTooShort) {
    // None of these texts becomes complete before its last character, which is what lets the loop
    // demand the same error for each cut. The third one is also cut inside the three bytes of its
    // minus sign.
    const std::string_view texts[] = {
        "2024-6-3T8:32:38.5-05:30",
        "2024-06-13T08:32:38 UTC",
        "-0044-03-15 12:00:00\xE2\x88\x92"
        "01 00",
    };
    for (std::string_view full : texts) {
        for (std::size_t n = 0; n < full.size(); ++n) {
            const std::vector<char> cut = exact(full.substr(0, n));
            auto got = parse_rfc3339_relaxed({cut.data(), cut.size()});
            ASSERT_FALSE(got.has_value()) << full.substr(0, n);
            EXPECT_EQ(got.error(), E::TooShort) << full.substr(0, n);
        }
    }
}

// The year must not wrap around to a small valid number, however many digits it has.
TEST(DateTimeRelaxed, HugeSignedYearIsOutOfRange) {
    std::string text = "+" + std::string(100'000, '9') + "-01-01T00:00:00Z";
    auto got = parse_rfc3339_relaxed(text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), E::OutOfRange);
}

// The fraction is written with 0, 3, 6 or 9 digits, the fewest that lose nothing: 250'500'000 ns
// gives ".250500".
TEST(DateTimeWrite, Forms) {
    // An offset of 0 is written as Z. One of 3659 s becomes "+01:00", as its seconds have no place
    // in the text. Years outside 0 to 9999 get a sign, and shorter ones are filled up to four
    // digits.
    const struct {
        DateTime value;
        std::string_view want;
    } cases[] = {
        {ten, "2010-01-01T10:00:00Z"},
        {at(2010, 1, 1, 10, 0, 0, 250'000'000), "2010-01-01T10:00:00.250Z"},
        {at(2010, 1, 1, 10, 0, 0, 1'000'000), "2010-01-01T10:00:00.001Z"},
        {at(2010, 1, 1, 10, 0, 0, 250'500'000), "2010-01-01T10:00:00.250500Z"},
        {at(2010, 1, 1, 10, 0, 0, 1'000), "2010-01-01T10:00:00.000001Z"},
        {at(2010, 1, 1, 10, 0, 0, 123'456'789), "2010-01-01T10:00:00.123456789Z"},
        {at(2010, 1, 1, 10, 0, 0, 1), "2010-01-01T10:00:00.000000001Z"},
        {at(2016, 12, 31, 23, 59, 60), "2016-12-31T23:59:60Z"},
        {at(2010, 1, 1, 10, 0, 0, 0, 7200), "2010-01-01T10:00:00+02:00"},
        {at(2010, 1, 1, 10, 0, 0, 0, -19800), "2010-01-01T10:00:00-05:30"},
        {at(2010, 1, 1, 10, 0, 0, 0, 3600 + 59), "2010-01-01T10:00:00+01:00"},
        {at(7, 1, 2, 3, 4, 5), "0007-01-02T03:04:05Z"},
        {at(-44, 3, 15, 12, 0, 0), "-0044-03-15T12:00:00Z"},
        {at(12345, 1, 1, 0, 0, 0), "+12345-01-01T00:00:00Z"},
        {at(-2147483647 - 1, 1, 1, 0, 0, 0), "-2147483648-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        // Starts with text in the buffer, so a writer that cleared or overwrote it would fail.
        std::string out = "x";
        append_rfc3339(out, c.value);
        EXPECT_EQ(out, std::string("x").append(c.want));  // appends, keeps what was there
    }
}

TEST(DateTimeWrite, ReadsBackAsWritten) {
    // Loose forms on purpose: a blank as separator, a fraction of six digits and an offset without
    // a colon. What is written must be strict whatever was read.
    const std::string_view texts[] = {
        "2010-01-01T10:00:00.5+02:00",
        "2010-01-01 10:00:00.000250-03:30",
        "2016-12-31T23:59:60.123456789Z",
        "2010-01-01T10:00:00+0200",
    };
    for (std::string_view text : texts) {
        auto first = parse_rfc3339_lenient(text);
        ASSERT_TRUE(first.has_value()) << text;
        std::string written;
        append_rfc3339(written, *first);
        // Compares whole results, so a strict reader that rejected the written text would fail
        // here too.
        EXPECT_EQ(parse_rfc3339(written), first) << written;
    }
}

// The exact wording is fixed, so changing a message means changing this test as well.
TEST(DateTimeMessage, NamesEachError) {
    EXPECT_EQ(message(E::TooShort), "premature end of input");
    EXPECT_EQ(message(E::Invalid), "input contains invalid characters");
    EXPECT_EQ(message(E::OutOfRange), "input is out of range");
    EXPECT_EQ(message(E::Trailing), "trailing input");
}

}  // namespace
}  // namespace windlass::json
