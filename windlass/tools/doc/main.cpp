/*
 * Maps each subcommand to one run function and returns that function's status. The parser fills
 * the local variables and then runs the callback of the chosen subcommand, all inside the parse
 * step. The callbacks hold references to these locals, so the variables must be declared in main
 * and outlive the parse.
 */
#include <CLI/CLI.hpp>

#include <optional>

#include "commands.hpp"
#include "platform/standard_streams.hpp"

int main(int argc, char** argv) {
    using namespace windlass::tools;
    // Comes before the parser, which can itself print help or errors.
    windlass::platform::use_binary_standard_streams();
    CLI::App app{"windlass-doc: inspect the launcher core's documents and helpers"};
    // Options start with "-" everywhere: a path such as "/tmp/x" is an argument.
    app.allow_windows_style_options(false);
    // Exactly one subcommand is required, so a successful parse runs one callback and status is
    // set once.
    app.require_subcommand(1);
    int status = 0;

    std::string gav_text;
    auto* gav = app.add_subcommand("gav", "parse a maven coordinate");
    gav->add_option("TEXT", gav_text)->required();
    gav->callback([&] { status = run_gav(gav_text); });

    std::string kind, file;
    auto* read = app.add_subcommand("read", "read a document of the given kind");
    // A kind outside this list is refused during the parse, before read_kind sees it. A new kind
    // has to be added in both places.
    read->add_option("KIND", kind)
        ->required()
        ->check(CLI::IsMember({"version", "asset-index", "version-manifest", "jvm-index",
                               "jvm-manifest", "modern-profile", "legacy-profile"}));
    read->add_option("FILE", file)->required();
    read->callback([&] { status = run_read(kind, file); });

    std::string write_file;
    auto* write = app.add_subcommand("write", "read a version document and write it back");
    write->add_option("FILE", write_file)->required();
    write->callback([&] { status = run_write(write_file); });

    std::string name;
    auto* offline = app.add_subcommand("offline-user", "the offline user of a player name");
    offline->add_option("NAME", name)->required();
    offline->callback([&] { status = run_offline_user(name); });

    std::string path;
    auto* relative = app.add_subcommand("relative", "check that a document path stays relative");
    relative->add_option("PATH", path)->required();
    relative->callback([&] { status = run_relative(path); });

    std::string rules_file;
    std::optional<std::string> os_version;
    std::vector<std::string> features;
    auto* rules = app.add_subcommand("rules", "evaluate a JSON array of rules");
    rules->add_option("FILE", rules_file)->required();
    rules->add_option("--os-version", os_version, "the OS version text (none when absent)");
    rules->add_option("--feature", features, "an enabled feature (repeatable)");
    // The pointer is null when --os-version was not given and otherwise points into the local
    // optional, so it is valid just for the duration of the call.
    rules->callback(
        [&] { status = run_rules(rules_file, os_version ? &*os_version : nullptr, features); });

    // On a parse error or a help request the macro returns from main with the parser's own exit
    // code, and the return below is not reached.
    CLI11_PARSE(app, argc, argv);
    return status;
}
