#pragma once
// How to start an installed game, and the started game's process.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process.hpp"

namespace windlass::base {

// A started game. Owns the process's handles and closes each of them once, when
// dropped or at close(); the game itself runs on regardless.
class ChildProcess {
  public:
    explicit ChildProcess(platform::Process process) : process_(std::move(process)) {}

    // Blocks until the game ends; its exit code.
    std::expected<std::uint32_t, std::error_code> wait() { return process_.wait(); }
    // Lets go of the handles now.
    void close() { process_ = platform::Process(); }

    platform::Process& process() { return process_; }

  private:
    platform::Process process_;
};

struct LaunchSpec {
    // Absolute: no search path is consulted.
    std::filesystem::path jvm_file;
    // The working directory.
    std::filesystem::path main_dir;
    std::string main_class;
    std::vector<std::string> jvm_args;
    std::vector<std::string> game_args;

    // Runs jvm_file with jvm_args, main_class and game_args, each text one argument,
    // in main_dir, with the launcher's environment and standard streams. Does not wait.
    std::expected<ChildProcess, std::error_code> spawn() const;
    // The same, then waits for the exit code (not 0 is no error here).
    std::expected<std::uint32_t, std::error_code> spawn_and_wait() const;

    // The arguments after the program, in the order spawn() passes them.
    std::vector<std::string> arguments() const;
};

}  // namespace windlass::base
