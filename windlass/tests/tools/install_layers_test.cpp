// windlass-install's Mojang and loader layers run as a program against the loopback vendor
// and loader repositories.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "../support/fake_forge.hpp"
#include "../support/test_env.hpp"
#include "platform/process.hpp"
#include "tool_output.hpp"

namespace {

namespace fs = std::filesystem;
using windlass::test_support::LoaderRepositoriesServer;

using windlass::test_support::lines_of;

// Matches whole lines, so "game 800" is not satisfied by "game 8000".
bool has(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class InstallLayers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps tests that run at once in separate processes apart, the test's name
        // those within one process.
        dir_ = fs::temp_directory_path() /
               ("windlass-install-layers-" + std::to_string(windlass::test_support::process_id()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are used again, so a folder left by an earlier run may bear the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        windlass::test_support::set_env("XDG_DATA_HOME", (dir_ / "data").string());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Puts the options shared by the tests first: the main folder below dir_, three addresses on
    // the one loopback server, and the Java to use. The test's own arguments follow. If the tool
    // cannot be started, the status is 999, which matches none expected here.
    windlass::platform::CapturedRun run(std::vector<std::string> args) {
        auto& repos = LoaderRepositoriesServer::get();
        windlass::platform::ProcessOptions options;
        options.program = WINDLASS_INSTALL_TOOL;
        options.args = {"--main",      (dir_ / "main").string(),
                        "--meta",      repos.server.url(""),
                        "--assets",    repos.server.url("/objects/"),
                        "--libraries", repos.server.url("/libraries/"),
                        "--jvm",       windlass::test_support::processor_jars().java.string()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        auto result = windlass::platform::run_and_capture(options);
        EXPECT_TRUE(result);
        return result ? *result : windlass::platform::CapturedRun{999, {}, {}};
    }

    fs::path dir_;
};

TEST_F(InstallLayers, MojangWithUserQuickPlayAndWindowSize) {
    auto result = run({"--mojang", "release", "--username", "Alex", "--quick-play",
                       "multiplayer:mc.example:25565", "--resolution", "800x600", "--demo"});
    ASSERT_EQ(result.exit_code, 0u) << result.out << result.err;
    const auto lines = lines_of(result.out);
    EXPECT_TRUE(has(lines, "main net.minecraft.client.main.Main"));
    EXPECT_TRUE(has(lines, "game Alex"));
    // Only the address reaches the game; the "multiplayer:" in front of it selects the kind of
    // quick play.
    EXPECT_TRUE(has(lines, "game mc.example:25565"));
    EXPECT_TRUE(has(lines, "game 800"));
    EXPECT_TRUE(has(lines, "game --demo"));
    // A "${" left in a line would be a placeholder that no value replaced.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("${"), std::string::npos) << line;

    // Without a port the address is refused with 2, apart from the 1 that a failed install gives.
    auto bad = run({"--mojang", "release", "--quick-play", "multiplayer:host"});
    EXPECT_EQ(bad.exit_code, 2u);
}

TEST_F(InstallLayers, ForgeLatestStable) {
    auto& repos = LoaderRepositoriesServer::get();
#ifndef _WIN32
    // The loader's processors run under the JDK: there is none for Windows here, and Linux's
    // JDK started from a Windows process can be neither read nor waited for.
    auto result = run({"--forge", "stable:1.20.1", "--forge-repo", repos.server.url("/forge")});
    ASSERT_EQ(result.exit_code, 0u) << result.out << result.err;
    const auto lines = lines_of(result.out);
    EXPECT_TRUE(has(lines, "41 LoaderInstallStart"));
    // Counted rather than looked up, as the event repeats during one installation.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "47 LoaderProcessorRunning"), 6);
    EXPECT_TRUE(has(lines, "main cpw.mods.bootstraplauncher.BootstrapLauncher"));
    // "stable:1.20.1" names no loader version; the path shows that it was resolved to 47.4.23.
    EXPECT_TRUE(fs::exists(dir_ / "main/versions/forge-1.20.1-47.4.23/forge-1.20.1-47.4.23.json"));
#endif

    // This run ends at the version lookup, before any processor would start, so it can run on
    // Windows too. "--quiet" keeps events out, which lets the whole output be compared.
    auto missing = run({"--neoforge", "stable:1.21.1-rc1", "--neoforge-repo",
                        repos.server.url("/neoforge"), "--quiet"});
    EXPECT_EQ(missing.exit_code, 1u);
    EXPECT_EQ(windlass::test_support::lf_text(missing.out),
              "error: latest version not found for 1.21.1-rc1 (stable: true)\n");
}

}  // namespace
