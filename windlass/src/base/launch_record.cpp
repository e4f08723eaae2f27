/*
 * Puts the JVM arguments, the main class and the game arguments into one list and starts the
 * process with it; waiting is a separate step on top of the start, and a failure of either comes
 * back as its error code.
 */
#include "base/launch_record.hpp"

namespace windlass::base {

std::vector<std::string> LaunchSpec::arguments() const {
    std::vector<std::string> args;
    args.reserve(jvm_args.size() + 1 + game_args.size());
    args.insert(args.end(), jvm_args.begin(), jvm_args.end());
    // java passes what follows the main class to the program, so the order of these inserts
    // matters.
    args.push_back(main_class);
    args.insert(args.end(), game_args.begin(), game_args.end());
    return args;
}

std::expected<ChildProcess, std::error_code> LaunchSpec::spawn() const {
    platform::ProcessOptions options;
    options.program = jvm_file;
    options.args = arguments();
    options.working_directory = main_dir;
    auto started = platform::Process::start(options);
    if (!started) return std::unexpected(started.error());
    return ChildProcess(std::move(*started));
}

std::expected<std::uint32_t, std::error_code> LaunchSpec::spawn_and_wait() const {
    auto child = spawn();
    if (!child) return std::unexpected(child.error());
    // The handles close when `child` goes out of scope, whatever the wait gave.
    return child->wait();
}

}  // namespace windlass::base
