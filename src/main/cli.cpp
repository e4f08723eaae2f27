/*
 * Turns the arguments into a Cli value or a finished run with an exit status. build sets up the
 * CLI11 table, whose callbacks write the chosen command into the caller's Cli while app->parse
 * runs. parse_command_line answers "help" itself before CLI11 sees the arguments, then maps
 * CLI11's exceptions to 0 or 2. With no subcommand the Cli comes back with an empty choice.
 */
#include "main/cli.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

namespace quorvale {

namespace {

constexpr const char* program_name = "quorvale";
// compiled_config sets the same text as launcher_version. The two are separate literals, so the
// printed version and the User-Agent agree only while both are changed together.
constexpr const char* version = "0.3.1";

std::unique_ptr<CLI::App> build(Cli& parsed) {
    auto app = std::make_unique<CLI::App>("Quorvale Minecraft launcher", program_name);
    app->set_version_flag("-V,--version", std::string(program_name) + " " + version,
                          "Print version");
    app->set_help_flag("-h,--help", "Print help");
    // Zero subcommands is a valid command line, the one that opens the window; two are a usage
    // error.
    app->require_subcommand(0, 1);
    app->failure_message(CLI::FailureMessage::help);

    auto* login = app->add_subcommand("login", "Log in to Quorvale. The password is never stored");
    login->add_option("username", "Drasl account name")
        ->required()
        ->type_name("USERNAME")
        ->each([&parsed](const std::string& name) {
            parsed.subcommand = CliCommand{CliCommand::Login{name}};
        });
    // The callback runs later, during parse, when this lambda's parameters are gone. It therefore
    // keeps its own copy of `command` and refers only to the caller's `parsed`.
    auto plain = [&](const char* name, const char* about, CliCommand command) {
        app->add_subcommand(name, about)->callback([&parsed, command] {
            parsed.subcommand = command;
        });
    };
    plain("install", "Install or repair Forge and all client mods", {CliCommand::Install{}});
    plain("play", "Refresh the session, repair the instance, and join Quorvale",
          {CliCommand::Play{}});
    plain("logout", "Delete the locally cached access token", {CliCommand::Logout{}});
    plain("status", "Print paths and the current signed-in player", {CliCommand::Status{}});
    // "quorvale help" and "quorvale help SUBCOMMAND", answered by parse_command_line.
    app->add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    // An empty filter selects all the subcommands, while the overload without one gives only those
    // already parsed. The loop stays after the last add_subcommand so that none is missed.
    for (CLI::App* sub : app->get_subcommands({})) {
        sub->set_help_flag("-h,--help", "Print help");
    }
    return app;
}

}  // namespace

std::unique_ptr<CLI::App> Cli::command(Cli& parsed) {
    return build(parsed);
}

ParseResult parse_command_line(std::span<const std::string> args, std::ostream& out,
                               std::ostream& err) {
    Cli parsed;
    auto app = build(parsed);
    // The help subcommand is answered here: it is listed in the table, but CLI11 has no
    // such subcommand of its own.
    if (!args.empty() && args[0] == "help") {
        if (args.size() == 1) {
            out << app->help();
            return {std::nullopt, 0};
        }
        // "help status" prints that subcommand's help. "help help", an unknown name or extra words
        // fall through to the usage error, which quotes the last argument.
        if (args.size() == 2) {
            for (CLI::App* sub : app->get_subcommands({})) {
                if (sub->get_name() == args[1] && sub->get_name() != "help") {
                    out << sub->help(program_name);
                    return {std::nullopt, 0};
                }
            }
        }
        err << "error: unrecognized subcommand '" << args.back() << "'\n\n" << app->help();
        return {std::nullopt, 2};
    }
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // Help and version requests also arrive as exceptions. Their types derive from ParseError, so
    // they are caught first; otherwise "--help" would end with status 2.
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        app->exit(e, out, err);
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion& e) {
        app->exit(e, out, err);
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        app->exit(e, out, err);
        return {std::nullopt, 2};
    }
    return {parsed, 0};
}

}  // namespace quorvale
