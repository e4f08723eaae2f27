/*
 * Builds one folder of game and loader files through two Python scripts and serves it over
 * loopback HTTP. The server starts first because its URL is passed to both scripts. The vendor
 * files are written before the Forge script runs on the same folder, and serving is switched on
 * last.
 */
#pragma once
// The loopback game vendor with the loopback Forge and NeoForge repositories in the same
// folder (fake_vendor.py, then fake_forge.py), served by one TestServer for the whole
// test program. Header-only.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_forge_processors.hpp"
#include "fake_vendor.hpp"
#include "test_server.hpp"

namespace windlass::test_support {

inline void run_fake_forge(const std::filesystem::path& out, const std::string& base_url,
                           const std::filesystem::path& jars) {
    run_python({"python3", fake_forge_script().string(), server_path(out), base_url, "--real",
                server_path(WINDLASS_REAL_FIXTURES), "--jars", server_path(jars)});
}

struct LoaderRepositoriesServer {
    TestServer server;
    std::filesystem::path folder;

    LoaderRepositoriesServer() {
        folder = std::filesystem::temp_directory_path() /
                 ("windlass-loader-repos-" + std::to_string(process_id()));
        std::filesystem::remove_all(folder);
        try {
            VendorOptions options;
            options.versions = "1.20.1,1.7.10";
            options.assets = "8";
            build_vendor(folder, server.url("/"), options);
            run_fake_forge(folder, server.url("/"), processor_jars().dir);
        } catch (...) {
            // A constructor that throws gets no destructor call, so the half-built folder is
            // removed here; the error_code overload keeps a failed removal from replacing the
            // original exception.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            throw;
        }
        server.serve_folder(folder, true, false);
    }
    ~LoaderRepositoriesServer() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static LoaderRepositoriesServer& get() {
        // Built on the first call; if construction throws, the next call tries again.
        static LoaderRepositoriesServer instance;
        return instance;
    }
};

}  // namespace windlass::test_support
