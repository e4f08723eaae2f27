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
    app->require_subcommand(0, 1);

    auto* login = app->add_subcommand("login", "Log in to Quorvale. The password is never stored");
    login->add_option("username", "Drasl account name")
        ->required()
        ->type_name("USERNAME")
        ->each([&parsed](const std::string& name) {
            parsed.subcommand = CliCommand{CliCommand::Login{name}};
        });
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
    // "quorvale help [SUBCOMMAND]...", answered by parse_command_line; the argument is
    // declared here for the help text.
    app->add_subcommand("help", "Print this message or the help of the given subcommand(s)")
        ->add_option("subcommand", "The subcommand(s) whose help to print")
        ->type_name("SUBCOMMAND")
        ->expected(0, CLI::detail::expected_max_vector_size);
    for (CLI::App* sub : app->get_subcommands({})) {
        sub->set_help_flag("-h,--help", "Print help");
    }
    return app;
}

}  // namespace

std::unique_ptr<CLI::App> Cli::command(Cli& parsed) {
    return build(parsed);
}

namespace {

// The "Usage: ..." line of a command's help.
std::string usage_line(const CLI::App& command) {
    const std::string help =
        command.get_parent() == nullptr ? command.help() : command.help(program_name);
    auto at = help.find("Usage: ");
    if (at == std::string::npos) return {};
    return help.substr(at, help.find('\n', at) - at);
}

// Every usage error in one form: "Error: " and the problem, the command's usage line and
// where the whole help is. Status 2.
ParseResult usage_error(std::ostream& err, const CLI::App& command, std::string_view problem) {
    const bool top = command.get_parent() == nullptr;
    err << "Error: " << problem << "\n\n"
        << usage_line(command) << "\nRun `" << program_name << " help"
        << (top ? "" : " " + command.get_name()) << "` for more information.\n";
    return {std::nullopt, 2};
}

CLI::App* find_subcommand(CLI::App& app, std::string_view name) {
    for (CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name() == name) return sub;
    }
    return nullptr;
}

bool is_help_flag(std::string_view arg) {
    return arg == "-h" || arg == "--help";
}

// "help": the program's help; "help NAME...": each named subcommand's help, in order;
// "help -h" (anywhere after help): the help subcommand's own.
ParseResult run_help(CLI::App& app, std::span<const std::string> names, std::ostream& out,
                     std::ostream& err) {
    CLI::App& help = *find_subcommand(app, "help");
    if (names.empty()) {
        out << app.help();
        return {std::nullopt, 0};
    }
    if (std::any_of(names.begin(), names.end(), is_help_flag)) {
        out << help.help(program_name);
        return {std::nullopt, 0};
    }
    std::vector<CLI::App*> chosen;
    for (const std::string& name : names) {
        CLI::App* sub = name.starts_with('-') ? nullptr : find_subcommand(app, name);
        if (sub == nullptr) {
            return usage_error(err, help,
                               name.starts_with('-') ? "unexpected argument '" + name + "'"
                                                     : "unrecognized subcommand '" + name + "'");
        }
        chosen.push_back(sub);
    }
    for (CLI::App* sub : chosen)
        out << sub->help(program_name);
    return {std::nullopt, 0};
}

// The parser's error in the form of usage_error, without the parser's own names.
ParseResult parse_failure(CLI::App& app, std::span<const std::string> args,
                          const CLI::ParseError& error, std::ostream& err) {
    // The program has no options of its own, so a subcommand can only come first.
    CLI::App* sub = args.empty() ? nullptr : find_subcommand(app, args[0]);
    const CLI::App& command = sub != nullptr ? *sub : app;
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        std::string extra;
        for (const std::string& arg : app.remaining(true)) {
            if (arg != "--") {
                extra = arg;
                break;
            }
        }
        if (!extra.empty() && sub == nullptr && !extra.starts_with('-')) {
            return usage_error(err, command, "unrecognized subcommand '" + extra + "'");
        }
        if (!extra.empty()) {
            return usage_error(err, command, "unexpected argument '" + extra + "'");
        }
    }
    return usage_error(err, command, error.what());
}

}  // namespace

ParseResult parse_command_line(std::span<const std::string> args, std::ostream& out,
                               std::ostream& err) {
    Cli parsed;
    auto app = build(parsed);
    // The help subcommand is answered here: it is listed in the table, but the parser has
    // no such subcommand of its own.
    if (!args.empty() && args[0] == "help") return run_help(*app, args.subspan(1), out, err);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        app->exit(e, out, err);
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion& e) {
        app->exit(e, out, err);
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        return parse_failure(*app, args, e, err);
    }
    return {parsed, 0};
}

}  // namespace quorvale
