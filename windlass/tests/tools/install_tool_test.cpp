// windlass-install run as a program against the loopback game vendor.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../support/fake_vendor.hpp"
#include "../support/test_server.hpp"
#include "platform/process.hpp"
#include "tool_output.hpp"

namespace {

namespace fs = std::filesystem;
using windlass::test_support::TestServer;

using windlass::test_support::lines_of;

// Serves a game vendor, built on disk, from a loopback server and gives the tool a main folder
// that holds just the document of 1.12.2, so that a first run still has files to download.
class InstallTool : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = fs::temp_directory_path() /
               ("windlass-install-tool-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(dir_);
        windlass::test_support::VendorOptions options;
        options.versions = "1.12.2";
        options.assets = "10";
        // The vendor's files are built with the server's address, which is known before anything
        // is served; the folder is handed over only once it is filled.
        windlass::test_support::build_vendor(dir_ / "vendor", server_.url("/"), options);
        server_.serve_folder(dir_ / "vendor", true, false);
        fs::create_directories(dir_ / "main" / "versions" / "1.12.2");
        fs::copy_file(dir_ / "vendor" / "versions" / "1.12.2" / "1.12.2.json",
                      dir_ / "main" / "versions" / "1.12.2" / "1.12.2.json");
    }
    void TearDown() override {
        // The error-code form does not throw when a removal fails, so a failed clean-up does not
        // fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    windlass::platform::CapturedRun run(std::vector<std::string> args) {
        windlass::platform::ProcessOptions options;
        options.program = WINDLASS_INSTALL_TOOL;
        options.args = {
            "--main",   (dir_ / "main").string(), "--meta",      server_.url(""),
            "--assets", server_.url("/objects/"), "--libraries", server_.url("/libraries/")};
        options.args.insert(options.args.end(), args.begin(), args.end());
        auto result = windlass::platform::run_and_capture(options);
        EXPECT_TRUE(result);
        return result ? *result : windlass::platform::CapturedRun{999, {}, {}};
    }

    TestServer server_;
    fs::path dir_;
};

TEST_F(InstallTool, PrintsEventsThenTheLaunchRecord) {
    auto first = run({"1.12.2", "--jvm", "mojang"});
    ASSERT_EQ(first.exit_code, 0u) << first.out << first.err;
    const auto lines = lines_of(first.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "0 FeaturesFiltering");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "27 ResourcesDownloading"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "30 NativesExtracted"), lines.end());
    // The launch record starts at the "program" line, after the events. This iterator serves below
    // as the base for the lines that follow and to count the record's length.
    const auto program = std::find_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("program "); });
    ASSERT_NE(program, lines.end());
    // 8 is the length of "program " with its space; generic_string turns the separators into
    // slashes on Windows.
    EXPECT_TRUE(
        fs::path(program->substr(8)).generic_string().ends_with("/jvm/jre-legacy/bin/javaw.exe"))
        << *program;
    // The tool prints resolved paths, while the temporary folder may be reached through a link, so
    // the expected path is made canonical first.
    EXPECT_EQ(*(program + 1), "dir " + fs::canonical(dir_ / "main").string());
    EXPECT_EQ(*(program + 2), "main net.minecraft.client.main.Main");
    EXPECT_TRUE((program + 3)
                    ->starts_with("jvm -Djava.library.path=" +
                                  fs::canonical(dir_ / "main" / "bin").string()))
        << *(program + 3);
    // Searched from the record's start, so an event line cannot satisfy it.
    EXPECT_NE(std::find(program, lines.end(), "jvm -cp"), lines.end());
    EXPECT_NE(std::find(program, lines.end(), "game --version"), lines.end());

    // Quiet, digests checked, nothing to fetch: the record alone.
    auto second = run({"1.12.2", "--jvm", "mojang", "--quiet", "--check-digests"});
    ASSERT_EQ(second.exit_code, 0u) << second.out;
    const auto quiet = lines_of(second.out);
    ASSERT_FALSE(quiet.empty());
    EXPECT_TRUE(quiet.front().starts_with("program ")) << quiet.front();
    // A quiet run that still printed an event would be longer than the first run's record.
    EXPECT_EQ(quiet.size(), static_cast<std::size_t>(lines.end() - program));
}

TEST_F(InstallTool, ErrorsWithTheirCauses) {
    auto missing = run({"nowhere", "--quiet"});
    EXPECT_EQ(missing.exit_code, 1u);
    EXPECT_EQ(windlass::test_support::lf_text(missing.out), "error: version not found: nowhere\n");

    // Still valid JSON, but "id" is a number where a text is expected. The unnamed stream closes
    // at the end of the statement, so the run below reads the new content.
    std::ofstream(dir_ / "main" / "versions" / "1.12.2" / "1.12.2.json", std::ios::trunc)
        << "{\"id\":7}";
    auto broken = run({"1.12.2", "--quiet"});
    EXPECT_EQ(broken.exit_code, 1u);
    const auto lines = lines_of(broken.out);
    ASSERT_GE(lines.size(), 2u) << broken.out;
    EXPECT_TRUE(lines[0].starts_with("error: internal: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("caused by: ")) << lines[1];

    // No version given: neither success nor the 1 of a failed install, the exact status being left
    // open.
    auto usage = run({});
    EXPECT_NE(usage.exit_code, 0u);
    EXPECT_NE(usage.exit_code, 1u);
}

}  // namespace
