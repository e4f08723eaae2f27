#pragma once
// Drives tests/support/fake_vendor.py from C++ tests: small zip archives built entry by
// entry (stored, deflated or zstd, sizes claimed at will), and the loopback game vendor
// folder that TestServer::serve_folder then serves. Header-only.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "python_process.hpp"
#include "test_server.hpp"

namespace windlass::test_support {

inline std::filesystem::path support_dir() {
    return std::filesystem::path(WINDLASS_TEST_DATA).parent_path().parent_path() / "support";
}

// Runs the script with these arguments (paths through server_path); throws when it fails.
inline void run_fake_vendor(std::vector<std::string> args) {
    std::vector<std::string> all = {"python3", (support_dir() / "fake_vendor.py").string()};
    all.insert(all.end(), args.begin(), args.end());
    run_python(std::move(all));
}

struct ZipEntrySpec {
    std::string name;
    std::string data;
    std::string method = "deflate";  // "stored", "deflate", "zstd" or "bzip2" (only named)
    std::optional<std::uint32_t> claim_size{};  // the size written in the headers instead
};

inline void make_zip(const std::filesystem::path& out, const std::vector<ZipEntrySpec>& entries) {
    std::string spec = "[";
    for (const ZipEntrySpec& entry : entries) {
        if (spec.size() > 1) spec += ',';
        spec += "{\"name\":" + json_text(entry.name) + ",\"b64\":\"" + base64(entry.data) +
                "\",\"method\":" + json_text(entry.method);
        if (entry.claim_size) spec += ",\"claim_size\":" + std::to_string(*entry.claim_size);
        spec += '}';
    }
    spec += ']';
    const std::filesystem::path spec_file = out.string() + ".spec.json";
    std::ofstream(spec_file, std::ios::binary) << spec;
    run_fake_vendor({"zip", server_path(out), server_path(spec_file)});
    std::filesystem::remove(spec_file);
}

struct VendorOptions {
    std::string versions = "1.20.1,1.12.2,1.7.10";
    std::string assets = "40";  // objects per index, or "all"
    bool client_class = false;  // client jars whose main class prints its arguments
};

// Writes the vendor folder for a server at `base_url` (ending with "/").
inline void build_vendor(const std::filesystem::path& out, const std::string& base_url,
                         const VendorOptions& options = {}) {
    std::vector<std::string> args = {"vendor",
                                     server_path(out),
                                     base_url,
                                     "--real",
                                     server_path(WINDLASS_REAL_FIXTURES),
                                     "--versions",
                                     options.versions,
                                     "--assets",
                                     options.assets};
    if (options.client_class) args.push_back("--client-class");
    run_fake_vendor(args);
}

}  // namespace windlass::test_support
