// windlass-fetch run as a program against the test server.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/test_env.hpp"
#include "../support/test_server.hpp"
#include "digest/digest.hpp"
#include "json/sha1_hex.hpp"
#include "platform/process.hpp"

namespace {

namespace fs = std::filesystem;
using windlass::test_support::Route;
using windlass::test_support::TestServer;

struct FetchRun {
    std::uint32_t status;
    std::string out;
};

// Gives each test its own server and temporary folder. Tests register routes first, then call
// fetch() with a list whose lines hold URL, target, size and SHA-1 separated by tabs, with "-" for
// an unknown size or digest.
class FetchTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the folder name, so a folder left behind can be traced to its
        // test.
        dir_ = windlass::test_support::make_temp_folder(
            std::string("windlass-fetch-test-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-");
    }
    void TearDown() override { fs::remove_all(dir_); }

    FetchRun fetch(const std::string& list, std::vector<std::string> flags = {}) {
        fs::path file = dir_ / "list.tsv";
        // The temporary stream closes here, so the list is complete on disk before the tool
        // starts.
        std::ofstream(file) << list;
        windlass::platform::ProcessOptions options;
        options.program = WINDLASS_FETCH_TOOL;
        options.args = {file.string()};
        for (auto& flag : flags)
            options.args.push_back(flag);
        auto run = windlass::platform::run_and_capture(options);
        EXPECT_TRUE(run);
        // A run that could not be carried out yields 999, which no test expects.
        return run ? FetchRun{run->exit_code, run->out} : FetchRun{999, {}};
    }

    TestServer server_;
    fs::path dir_;
};

// The three entries cover a success, a missing resource and a wrong size. One failure must not
// stop the others, and status 1 reports that some failed.
TEST_F(FetchTool, BatchReportsEveryEntryInOrder) {
    server_.route(Route{.path = "/a", .body = "hello"});
    server_.route(Route{.path = "/missing", .status = 404});
    std::string sha1 = windlass::json::sha1_hex(windlass::digest::sha1_of("hello"));
    std::string a = (dir_ / "a").string(), b = (dir_ / "b").string(), c = (dir_ / "c").string();
    // The third line declares 4 bytes for a body of 5, which is what provokes the size error.
    std::string list = server_.url("/a") + "\t" + a + "\t5\t" + sha1 + "\n" +
                       server_.url("/missing") + "\t" + b + "\t-\t-\n" + server_.url("/a") + "\t" +
                       c + "\t4\t-\n";
    auto run = fetch(list, {"--progress"});
    EXPECT_EQ(run.status, 1u);
    // Nothing done of 3 entries, 0 bytes of 9: the total is 5 + 4, and the entry with "-" adds
    // nothing.
    EXPECT_NE(run.out.find("progress 0 3 0 9\n"), std::string::npos) << run.out;
    std::string tail = "ok 5 " + sha1 + " " + a + "\nerror invalid status: 404 " + b +
                       "\nerror invalid size " + c + "\n3 entries, 2 errors\n";
    ASSERT_GE(run.out.size(), tail.size());
    // Only the end is compared, because the number of progress lines before it is not fixed by the
    // test.
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
}

TEST_F(FetchTool, SingleDownloadsOneByOne) {
    server_.route(Route{.path = "/a", .body = "hello"});
    std::string a = (dir_ / "a").string();
    auto run = fetch(server_.url("/a") + "\t" + a + "\t-\t-\n", {"--single", "--progress"});
    EXPECT_EQ(run.status, 0u);
    // The size is "-", so the total stays 0 even after 5 bytes have arrived in the next check.
    EXPECT_EQ(run.out.rfind("progress 0 1 0 0\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("progress 1 1 5 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 entries, 0 errors\n"), std::string::npos);
}

TEST_F(FetchTool, MalformedListIsAUsageError) {
    // The line has a URL but no tab or target. Status 2 sets a bad list apart from failed
    // downloads, which give 1.
    EXPECT_EQ(fetch("http://x\n").status, 2u);
}

}  // namespace
