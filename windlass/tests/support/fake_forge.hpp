#pragma once
// The loopback game vendor with the loopback Forge and NeoForge repositories in the same
// folder (fake_vendor.py, then fake_forge.py), served by one TestServer for the whole
// test program. Header-only.

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_forge_processors.hpp"
#include "fake_vendor.hpp"
#include "test_server.hpp"

extern char** environ;

namespace windlass::test_support {

inline void run_fake_forge(const std::filesystem::path& out, const std::string& base_url,
                           const std::filesystem::path& jars) {
    std::vector<std::string> all = {"python3",    (support_dir() / "fake_forge.py").string(),
                                    out.string(), base_url,
                                    "--real",     WINDLASS_REAL_FIXTURES,
                                    "--jars",     jars.string()};
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start fake_forge.py");
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("fake_forge.py failed");
    }
}

struct LoaderRepositoriesServer {
    TestServer server;
    std::filesystem::path folder;

    LoaderRepositoriesServer() {
        folder = std::filesystem::temp_directory_path() /
                 ("windlass-loader-repos-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        VendorOptions options;
        options.versions = "1.20.1,1.7.10";
        options.assets = "8";
        build_vendor(folder, server.url("/"), options);
        run_fake_forge(folder, server.url("/"), processor_jars().dir);
        server.serve_folder(folder, true, false);
    }
    ~LoaderRepositoriesServer() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static LoaderRepositoriesServer& get() {
        static LoaderRepositoriesServer instance;
        return instance;
    }
};

}  // namespace windlass::test_support
