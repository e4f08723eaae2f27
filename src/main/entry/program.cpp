#include "main/entry/program.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "gui/launcher_window.hpp"
#include "main/cli.hpp"
#include "main/command.hpp"
#include "main/printable.hpp"
#include "platform/console.hpp"
#include "platform/message_box.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/command_line.hpp"
#include "platform/windows_text.hpp"
#endif

namespace quorvale {

namespace {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    // The narrow argv is in the system's code page; the wide command line is exact.
    (void)argc;
    (void)argv;
    auto all = windlass::platform::parse_windows_command_line(
        windlass::platform::windows::narrow(GetCommandLineW()));
    // The first entry is the program's name, which the parser does not expect.
    if (!all.empty()) {
        all.erase(all.begin());
    }
    return all;
#else
    // argc may be 0, and then there is no name to skip and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

// The error with every sentence cleaned of control characters (line breaks kept): server
// texts reach the report.
Error printable_error(const Error& error) {
    const auto& chain = error.chain();
    Error out(printable(chain.back()));
    for (auto sentence = std::next(chain.rbegin()); sentence != chain.rend(); ++sentence) {
        out = Error::with_cause(printable(*sentence), std::move(out));
    }
    return std::move(out).with_details(error.details());
}

void show_window_failure(const Error& error) {
    std::string report = error.report();
    if (!report.empty() && report.back() == '\n') {
        report.pop_back();
    }
    windlass::platform::show_error_message("Quorvale", report);
}

}  // namespace

int run_program(const InstanceConfig& config, int argc, char** argv) {
    windlass::platform::ensure_standard_streams();
    std::vector<std::string> args = arguments(argc, argv);
    ParseResult parsed = parse_command_line(args, std::cout, std::cerr);
    if (!parsed.cli) {
        std::cout.flush();
        std::cerr.flush();
        return parsed.exit_status;
    }
    std::expected<void, Error> result = parsed.cli->subcommand
                                            ? run_command(config, *parsed.cli->subcommand)
                                            : gui::open_launcher_window(config);
    if (!result) result = std::unexpected(printable_error(result.error()));
    std::cout.flush();
    if (!result) {
        if (!parsed.cli->subcommand && !windlass::platform::has_standard_error()) {
            // The window did not open in a program started from the desktop, which has no
            // standard error: the same report, in a message box.
            show_window_failure(result.error());
            return 1;
        }
        std::cerr << result.error().report();
        std::cerr.flush();
        return 1;
    }
    return 0;
}

}  // namespace quorvale
