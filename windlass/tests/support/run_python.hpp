#pragma once
// Runs a Python script of the test support to its end (POSIX); throws when it fails.

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace windlass::test_support {

// `all` is the whole command line, "python3" first, the script second.
inline void run_python(std::vector<std::string> all) {
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start python3");
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("failed: " + all.at(1));
    }
}

}  // namespace windlass::test_support
