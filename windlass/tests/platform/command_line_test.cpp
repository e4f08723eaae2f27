/*
 * Checks both directions of Windows command line handling: quoting arguments into one string, and
 * splitting such a string back into arguments. Tables of fixed cases pin each direction on its
 * own, then a round trip feeds the output of the builder to the parser. The two must agree on how
 * backslashes and quotes combine, or a child process would receive different arguments.
 */
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace windlass::platform {
namespace {

struct QuoteCase {
    std::string argument;
    std::string quoted;
};

// An empty argument needs quotes or it would vanish from the line. Backslashes double before a
// quote, including the closing one: `C:\my dir\` ends in two. Before a literal quote one more is
// added to escape it, so the single backslash in `a\"b` becomes 2 * 1 + 1 = 3.
TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    const std::vector<QuoteCase> cases = {
        {"plain", "plain"},
        {"", R"("")"},
        {"two words", R"("two words")"},
        {"tab\there", "\"tab\there\""},
        {"new\nline", "\"new\nline\""},
        {"v\vtab", "\"v\vtab\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a"b)", R"("a\"b")"},
        // Backslashes are literal unless a quote follows them.
        {R"(C:\dir\file)", R"(C:\dir\file)"},
        {R"(C:\dir\)", R"(C:\dir\)"},
        {R"(C:\my dir\)", R"("C:\my dir\\")"},
        {R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(\\server\share x)", R"("\\server\share x")"},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << "argument: " << c.argument;
    }
}

TEST(CommandLine, BuildsProgramThenArguments) {
    const std::vector<std::string> args = {"-cp", "a b.jar", "", R"(x"y)"};
    EXPECT_EQ(build_windows_command_line(R"(C:\Program Files\Java\bin\javaw.exe)", args),
              R"("C:\Program Files\Java\bin\javaw.exe" -cp "a b.jar" "" "x\"y")");
    // With no arguments the line is just the program, without a trailing space.
    EXPECT_EQ(build_windows_command_line(R"(C:\java\bin\java.exe)", {}), R"(C:\java\bin\java.exe)");
}

struct ParseCase {
    std::string line;
    std::vector<std::string> argv;
};

// Quotes switch quoting on and off without ending an argument, so `"a"b"c d"` is the single
// argument `abc d`. Runs of spaces and tabs count as one separator, and a quote left open extends
// to the end of the line.
TEST(CommandLine, ParsesByRuntimeRules) {
    const std::vector<ParseCase> cases = {
        {"prog", {"prog"}},
        {R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
        // argv[0] keeps backslashes before a quote.
        {R"("C:\dir\"x y)", {R"(C:\dir\x)", "y"}},
        {"p  a\t\tb  ", {"p", "a", "b"}},
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p "")", {"p", ""}},
        {R"(p a\\b)", {"p", R"(a\\b)"}},
        // 2n backslashes + quote: n backslashes, the quote toggles.
        {R"(p a\\"b c")", {"p", R"(a\b c)"}},
        // 2n+1 backslashes + quote: n backslashes and a literal quote.
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p \"a)", {"p", R"("a)"}},
        // "" inside quotes is a literal quote.
        {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
        {R"(p "a"b"c d")", {"p", "abc d"}},
        {R"(p "unterminated arg)", {"p", "unterminated arg"}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parse_windows_command_line(c.line), c.argv) << "line: " << c.line;
    }
}

// The 14 pieces make 14 * 14 = 196 arguments. Joining them creates runs that no single piece has,
// such as three backslashes before a quote.
TEST(CommandLine, RoundTripsTrickyArguments) {
    const std::vector<std::string> pieces = {"",     " ",  "\t",   "a",          "\\",
                                             "\\\\", "\"", "\\\"", "\"\"",       "a b",
                                             "\n",   "\v", "é ✓",  "-Dx=\"y z\""};
    // Every pair of pieces, so each meets every other on both sides.
    std::vector<std::string> args;
    for (const std::string& first : pieces) {
        for (const std::string& second : pieces)
            args.push_back(first + second);
    }
    const std::string program = R"(C:\Program Files\Quorvale\java.exe)";
    const std::vector<std::string> argv =
        parse_windows_command_line(build_windows_command_line(program, args));
    // The count must be right before the loop indexes `argv`; an argument lost or split in two
    // would shift the ones after it.
    ASSERT_EQ(argv.size(), args.size() + 1);
    EXPECT_EQ(argv[0], program);
    for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(argv[i + 1], args[i]) << "argument " << i;
    }
}

}  // namespace
}  // namespace windlass::platform
