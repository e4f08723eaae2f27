#pragma once
// The launcher's command line: the command table and the parsed choice.

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>

namespace CLI {
class App;
}

namespace quorvale {

struct CliCommand {
    struct Login {
        std::string username;  // exactly as typed
        friend bool operator==(const Login&, const Login&) = default;
    };
    struct Install {
        friend bool operator==(const Install&, const Install&) = default;
    };
    struct Play {
        friend bool operator==(const Play&, const Play&) = default;
    };
    struct Logout {
        friend bool operator==(const Logout&, const Logout&) = default;
    };
    struct Status {
        friend bool operator==(const Status&, const Status&) = default;
    };

    std::variant<Login, Install, Play, Logout, Status> kind;
    friend bool operator==(const CliCommand&, const CliCommand&) = default;
};

struct Cli {
    std::optional<CliCommand> subcommand;  // none: open the window

    // The command table: program "quorvale", version "0.3.1", the five subcommands and a
    // help subcommand. The parsed values land in `parsed`, which must outlive the table.
    static std::unique_ptr<CLI::App> command(Cli& parsed);
};

// How a parse ended: the command line to run, or the exit status of a run that is over
// already (help and version: 0, usage errors: 2), its text written to `out` or `err`.
struct ParseResult {
    std::optional<Cli> cli;
    int exit_status = 0;
};

// `args` holds the arguments after the program's name, in UTF-8.
ParseResult parse_command_line(std::span<const std::string> args, std::ostream& out,
                               std::ostream& err);

}  // namespace quorvale
