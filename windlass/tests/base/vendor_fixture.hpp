#pragma once
// The pieces that the tests of the vendor-facing install steps share: a private folder
// with a game root and a web root served by the test server, version hierarchies built
// in memory, and a handler that records the events.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../support/test_env.hpp"
#include "../support/test_files.hpp"
#include "../support/test_server.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/settings.hpp"
#include "digest/digest.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::base::test {

namespace fs = std::filesystem;
using test_support::TestServer;

using test_support::read_file;
using test_support::sha1_hex_of;
using test_support::write_file;

// Every event in order, by number, with the payload texts worth asserting.
class RecordingHandler final : public InstallHandler {
  public:
    void on_event(const InstallEvent& event) override {
        numbers.push_back(event.number());
        if (auto* candidate = event.get_if<InstallEvent::JvmCandidate>()) {
            candidates.push_back(candidate->file);
        }
        if (auto* ready = event.get_if<InstallEvent::JvmReady>()) {
            ready_version.reset();
            if (ready->version) ready_version = std::string(*ready->version);
        }
    }
    // The numbers without the progress reports (29).
    std::vector<std::size_t> steps() const {
        std::vector<std::size_t> out;
        for (auto n : numbers)
            if (n != 29) out.push_back(n);
        return out;
    }
    std::size_t progress_count() const {
        std::size_t n = 0;
        for (auto number : numbers)
            n += number == 29;
        return n;
    }

    std::vector<std::size_t> numbers;
    std::vector<fs::path> candidates;
    // The version that the last JvmReady carried.
    std::optional<std::string> ready_version;
};

// The one fake game vendor of this test program.
inline TestServer& vendor_server() {
    static TestServer server;
    return server;
}

class VendorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = fs::temp_directory_path() /
               ("windlass-vendor-" + std::to_string(seed()) + std::to_string(seed()));
        www_ = dir_ / "www";
        fs::create_directories(www_);
        // The download cache lies in the local data folder: keep it private.
        test_support::set_env("XDG_DATA_HOME", (dir_ / "data").string());
        server().reset();
        server().serve_folder(www_, true, true);
        installer_ = BaseInstaller(dir_ / "game");
        installer_.meta_base_url = server().url("/meta");
        installer_.assets_base_url = server().url("/objects/");
        installer_.libraries_base_url = server().url("/libraries/");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    TestServer& server() { return vendor_server(); }
    // Puts a file on the web root; gives its URL.
    std::string publish(std::string_view path, std::string_view bytes) {
        write_file(www_ / fs::path(path).relative_path(), bytes);
        return server().url(path);
    }
    long requests(std::string_view path) { return server().count(path); }

    static HierarchyEntry version(std::string id) {
        HierarchyEntry entry;
        entry.id = id;
        entry.metadata.id = std::move(id);
        return entry;
    }

    fs::path dir_, www_;
    BaseInstaller installer_;
    RecordingHandler handler_;
};

}  // namespace windlass::base::test
