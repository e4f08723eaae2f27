#pragma once
// Shared pieces of the download tests: a private folder, a server, recorded progress.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/control_request.hpp"
#include "../support/test_env.hpp"
#include "../support/test_files.hpp"
#include "../support/test_server.hpp"
#include "digest/digest.hpp"
#include "download/entry.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::download::test {

namespace fs = std::filesystem;
using test_support::Route;
using test_support::TestServer;

using test_support::read_file;
using test_support::sha1_hex_of;
using test_support::write_file;

// Bytes that differ from position to position, so a misplaced chunk shows in the digest.
inline std::string pattern(std::size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    // A xorshift generator stays at zero once it is there, so the added 1 matters: seed 0, which
    // the batch tests use, starts from 1. The same size and seed give the same bytes again, so
    // tests can rebuild a body instead of keeping it.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

inline std::string read_all(platform::File& file) {
    std::string out;
    char buffer[4096];
    for (;;) {
        auto n = file.read(buffer, sizeof buffer);
        // A read error ends the loop as the end of the file does, and the caller sees it as
        // missing bytes.
        if (!n || *n == 0) break;
        out.append(buffer, *n);
    }
    return out;
}

// The names in `folder`, sorted.
inline std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& item : fs::directory_iterator(folder))
        out.push_back(item.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Adds `route`, whose body stops after `at` bytes until the path is released.
inline void route_held(TestServer& server, const Route& route, std::size_t at) {
    std::string json = route.json();
    json.insert(json.size() - 1, ",\"hold_at\":" + std::to_string(at));
    auto [status, text] = test_support::control_request(server.url("/_control/route"), &json);
    ASSERT_EQ(status, 200) << text;
}

// One progress report, with the fields in the order of on_progress. The stream operator lets gtest
// print the values when a comparison fails.
struct Call {
    std::uint32_t count, total_count, size, total_size;
    friend bool operator==(const Call&, const Call&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Call& c) {
        return out << "(" << c.count << "," << c.total_count << "," << c.size << "," << c.total_size
                   << ")";
    }
};

class RecordingHandler final : public DownloadHandler {
  public:
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        calls.push_back({count, total_count, size, total_size});
    }
    // Not guarded by a lock, so tests look at it after download() has returned.
    std::vector<Call> calls;
};

// A folder of its own and a server of its own, so test programs can run side by side.
class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps requests to the local server direct, even where the environment names a proxy.
        test_support::set_env("no_proxy", "127.0.0.1");
        dir = test_support::make_temp_folder("windlass-download-");
    }
    void TearDown() override {
        std::error_code ignored;
        // With an error_code remove_all doesn't throw for a file it can't delete, so clean-up
        // never fails a test.
        fs::remove_all(dir, ignored);
    }

    const EntrySuccess& success(const EntryResult& result) {
        if (auto* error = std::get_if<EntryError>(&result)) {
            ADD_FAILURE() << "unexpected failure: " << error->debug();
            // ADD_FAILURE doesn't leave the function, so something must still be returned. It is
            // static because the caller gets a reference.
            static const EntrySuccess none{};
            return none;
        }
        return std::get<EntrySuccess>(result);
    }
    // A temporary result is moved out, so that the caller's reference stays valid.
    EntrySuccess success(EntryResult&& result) {
        if (!std::holds_alternative<EntrySuccess>(result)) {
            success(static_cast<const EntryResult&>(result));
            return {};
        }
        return std::move(std::get<EntrySuccess>(result));
    }
    const EntryError& failure(const EntryResult& result) {
        if (auto* ok = std::get_if<EntrySuccess>(&result)) {
            ADD_FAILURE() << "unexpected success: " << ok->debug();
            static const EntryError none{{}, InvalidSize{}};
            return none;
        }
        return std::get<EntryError>(result);
    }
    EntryError failure(EntryResult&& result) {
        if (!std::holds_alternative<EntryError>(result)) {
            return failure(static_cast<const EntryResult&>(result));
        }
        return std::move(std::get<EntryError>(result));
    }

    EntryResult fetch(const Entry& entry) {
        NullDownloadHandler handler;
        return entry.download(handler);
    }

    fs::path dir;
    TestServer server;
};

}  // namespace windlass::download::test
