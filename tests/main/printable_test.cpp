/*
 * Runs holds_control_character and printable over one table of texts, then checks that
 * printable_line also replaces the line break that printable keeps.
 */
#include "main/printable.hpp"

#include <gtest/gtest.h>

namespace quorvale {
namespace {

TEST(Printable, ControlCharactersBecomeQuestionMarks) {
    struct Case {
        std::string_view text;
        bool control;
        std::string_view printed;
    };
    using namespace std::string_view_literals;
    // The nul case needs its sv suffix, as a plain literal would end at the nul. A control of two
    // bytes gives one question mark, and a lone lead byte passes unchanged.
    const Case cases[] = {
        {"Steve", false, "Steve"},
        {"Стив_2", false, "Стив_2"},
        {"\x1b]0;owned\x07", true, "?]0;owned?"},
        {"a\rb\tc", true, "a?b?c"},
        {"nul\0x"sv, true, "nul?x"},
        {"del\x7f", true, "del?"},
        {"c1\xc2\x9b"
         "2J",
         true, "c1?2J"},                          // CSI as U+009B
        {"nbsp\xc2\xa0", false, "nbsp\xc2\xa0"},  // U+00A0 is no control
        {"line\nnext", true, "line\nnext"},       // a name may not hold one; a report keeps it
        {"cut\xc2", false, "cut\xc2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holds_control_character(c.text), c.control) << c.text;
        EXPECT_EQ(printable(c.text), c.printed) << c.text;
    }
    EXPECT_EQ(printable_line("line\nnext\x1b"), "line?next?");
}

}  // namespace
}  // namespace quorvale
