#pragma once
// A fresh stand-in for the user's data folder and a configuration that points the
// services at the fake community server, for every test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "../support/community_server.hpp"
#include "main/auth.hpp"
#include "main/config.hpp"
#include "main/error.hpp"
#include "main/session.hpp"

namespace quorvale::testing {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty text, not a failure.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Missing parent folders are created, so a session file can be planted before the launcher has
// made its data folder.
inline void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The system's text for a file that is not there; on Windows a missing folder on the way
// is a path not found.
inline std::string missing_file_text(bool folder_missing = false) {
#ifdef _WIN32
    return io_text(std::error_code(folder_missing ? 3 : 2, std::system_category()));
#else
    (void)folder_missing;
    return "No such file or directory (os error 2)";
#endif
}

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server().reset();
        root_ = windlass::test_support::make_temp_folder("quorvale-data-");
        config_ = test_config();
    }

    void TearDown() override {
        std::error_code ignored;
        // Access is restored on root_ itself, not below it; a test that locks a subfolder must
        // unlock it.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    static test_support::CommunityServer& server() { return test_support::community_server(); }

    Config test_config() const {
        Config config;
        config.server_url = server().base_url();
        config.agent_url = server().base_url() + "/releases/v2.6.6/Loki-2.6.6.jar";
        config.launcher_name = "QuorvaleLauncher";
        config.launcher_version = "0.3.1";
        config.extra_ca_file = server().ca_file();
        config.no_proxy = "127.0.0.1,localhost";
        config.local_data_root = root_;
        return config;
    }

    fs::path data_folder() const { return root_ / "Quorvale"; }
    fs::path session_file() const { return data_folder() / "session.json"; }

    // The requests the server received since the test began.
    nlohmann::json log() const { return nlohmann::json::parse(server().log()); }
    // The requests to `path` (without a query).
    std::vector<nlohmann::json> requests_to(std::string_view path) const {
        std::vector<nlohmann::json> out;
        for (const auto& entry : log()) {
            // For "/a?x=1" the text before the question mark, "/a", is compared; without one, the
            // whole path is.
            std::string full = entry["path"];
            if (full.substr(0, full.find('?')) == path) out.push_back(entry);
        }
        return out;
    }

    // The requests that reached the fake's second HTTPS server, the other host.
    std::vector<nlohmann::json> requests_to_other_host() const {
        std::vector<nlohmann::json> out;
        for (const auto& entry : log()) {
            if (entry["server"] == "other") out.push_back(entry);
        }
        return out;
    }

    // Signs "steve" in through the server, so that the saved tokens are live.
    Session signed_in() {
        auto done = login(config_, "steve", "secret");
        EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().one_line());
        auto session = load_session(config_);
        EXPECT_TRUE(session.has_value());
        // After a failed sign-in the test continues with an empty session.
        return session ? *session : Session{};
    }

    fs::path root_;
    Config config_;
};

}  // namespace quorvale::testing
