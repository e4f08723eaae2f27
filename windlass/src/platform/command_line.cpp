/*
 * Turns argument lists into a single command-line string and splits such a string back into
 * arguments. The program name follows simpler rules than the arguments, so both directions treat
 * it apart before they loop over the rest. For arguments, a backslash is special only when its run
 * ends at a double quote, which is why both sides count backslashes before deciding what to emit.
 */
#include "platform/command_line.hpp"

#include "platform/path_text.hpp"

#include <cstddef>

namespace windlass::platform {
namespace {

// An empty argument needs quotes too, or it would vanish between two separators.
bool needs_quotes(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

bool is_separator(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string quote_windows_argument(std::string_view argument) {
    if (!needs_quotes(argument)) return std::string(argument);
    std::string quoted = "\"";
    // Length of the current run of backslashes, held back until the next character shows whether
    // they must be doubled.
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // For a\"b the one held backslash becomes three before the quote, giving "a\\\"b" in full;
        // parsing halves them back to one and keeps the quote.
        if (c == '"') {
            // The backslashes before a quote escape each other, then one escapes the quote.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote would otherwise escape it.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string build_windows_command_line(const std::filesystem::path& program,
                                       std::span<const std::string> args) {
    const std::string name = path_text(program);
    // argv[0] is read without backslash escapes and a path holds no quote, so plain
    // quotes are enough there.
    std::string line;
    if (name.empty() || name.find_first_of(" \t") != std::string::npos) {
        line = "\"" + name + "\"";
    } else {
        line = name;
    }
    for (const std::string& argument : args) {
        line += ' ';
        line += quote_windows_argument(argument);
    }
    return line;
}

std::vector<std::string> parse_windows_command_line(std::string_view line) {
    std::vector<std::string> argv;
    std::size_t i = 0;

    // argv[0]: quotes toggle, backslashes are plain characters.
    std::string program;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_separator(line[i]))) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else {
            program += line[i];
        }
        ++i;
    }
    // Pushed even when empty, so the result has at least one element, also for an empty line.
    argv.push_back(std::move(program));

    for (;;) {
        while (i < line.size() && is_separator(line[i]))
            ++i;
        // Checked after skipping separators, so trailing blanks add no empty argument.
        if (i == line.size()) break;
        std::string argument;
        // Quotes toggle this state without ending the argument: a"b c"d is read as the one
        // argument ab cd, and "" as an empty one.
        quoted = false;
        while (i < line.size() && (quoted || !is_separator(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Before a quote, two backslashes stand for one. An odd one left over makes the
                // quote literal; with an even count the quote is a delimiter or half of a doubled
                // quote.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    // "" inside quotes is a literal quote and the quoting goes on.
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                // The run may have stopped at the end of the line or at an unquoted separator; the
                // separator is left for the outer loop to see.
                if (i < line.size() && (quoted || !is_separator(line[i]))) {
                    argument += line[i];
                    ++i;
                }
            }
        }
        argv.push_back(std::move(argument));
    }
    return argv;
}

}  // namespace windlass::platform
