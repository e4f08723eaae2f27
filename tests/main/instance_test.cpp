#include "main/instance.hpp"
#include "main/printable.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "main/mod_lock.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;

TEST(ServerHost, IsTheBaseUrlsHostWithoutThePort) {
    EXPECT_EQ(server_host("https://mc.quorvale.example"), "mc.quorvale.example");
    EXPECT_EQ(server_host("https://127.0.0.1:8443"), "127.0.0.1");
    EXPECT_EQ(server_host("https://[::1]:8443"), "[::1]");
    EXPECT_EQ(server_host("https://mc.example/"), "mc.example");
}

class InstanceTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        instance_.services = config_;
        instance_.mod_lock = R"({"minecraft": "1.20.1", "loader": "forge", "mods": []})";
        // Nothing of the installer may be reached in these cases.
        instance_.vendor_meta_url = "https://127.0.0.1:1";
        instance_.vendor_assets_url = "https://127.0.0.1:1/";
        instance_.vendor_libraries_url = "https://127.0.0.1:1/";
        instance_.maven_central_url = "https://127.0.0.1:1";
        instance_.forge_maven_url = "https://127.0.0.1:1";
        instance_.loader_work_root = root_ / "loader-work";
    }
    fs::path instance_dir() const { return data_folder() / "minecraft"; }

    InstanceConfig instance_;
};

TEST_F(InstanceTest, StartGameWithoutASessionTouchesNothing) {
    auto started = start_game(instance_);
    ASSERT_FALSE(started);
    EXPECT_THAT(started.error().message(), HasSubstr("not signed in"));
    EXPECT_FALSE(fs::exists(instance_dir()));
    EXPECT_TRUE(log().empty());
}

TEST_F(InstanceTest, ARefusedRefreshStopsBeforeTheInstall) {
    write_file(
        session_file(),
        R"({"accessToken": "a", "clientToken": "c", "selectedProfile": {"id": "i", "name": "n"}})");
    auto started = start_game(instance_);
    ASSERT_FALSE(started);
    EXPECT_THAT(started.error().message(), HasSubstr("expired"));
    EXPECT_FALSE(fs::exists(instance_dir()));
}

TEST_F(InstanceTest, TheSyncsErrorComesBackAsItIs) {
    instance_.mod_lock = R"({"minecraft": "1.19.2", "loader": "forge", "mods": []})";
    ::testing::internal::CaptureStdout();
    auto spec = install_instance(instance_);
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(spec);
    EXPECT_EQ(spec.error().one_line(), "embedded mod lock targets an unexpected game version");
    EXPECT_TRUE(fs::is_directory(instance_dir()));
    EXPECT_THAT(printed, ::testing::Not(HasSubstr("Checking")));
}

TEST_F(InstanceTest, AnInstanceDirectoryThatCannotBeMadeIsTheSystemsError) {
    write_file(data_folder(), "a file where the data folder belongs");
    auto spec = install_instance(instance_);
    ASSERT_FALSE(spec);
    EXPECT_THAT(spec.error().message(), HasSubstr("os error"));
    EXPECT_TRUE(spec.error().causes().empty());
}

TEST_F(InstanceTest, AFailedInstallerDownloadIsListedAndWrapped) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto spec = install_instance(instance_);
    std::string printed = ::testing::internal::GetCapturedStdout();
    std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(spec);
    EXPECT_EQ(spec.error().message(), "Minecraft/Forge installation failed");
    EXPECT_FALSE(spec.error().causes().empty());
    EXPECT_THAT(printed, HasSubstr("Client modpack is ready (0 mods).\n"
                                   "Checking Minecraft 1.20.1 and Forge 47.4.28...\n"));
    // The loader's installer jar is fetched first, from a port nothing listens on.
    const std::string prefix = "Download failed: " + instance_.forge_maven_url +
                               "/net/minecraftforge/forge/1.20.1-47.4.28/";
    ASSERT_TRUE(errors.starts_with(prefix)) << errors;
    EXPECT_THAT(errors, HasSubstr(" -> " + instance_.loader_work_root.string()));
    EXPECT_THAT(errors, HasSubstr(" (internal: "));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    EXPECT_TRUE(errors.ends_with(")\n"));
    // The error carries the same line for the window, which has no console.
    EXPECT_EQ(spec.error().details(),
              std::vector<std::string>{errors.substr(0, errors.size() - 1)});
}

// A URL or a path from a document reaches standard error and the window clean: one holding
// ESC would retitle and clear the player's terminal.
TEST_F(InstanceTest, FailedDownloadLinesHoldNoControlCharacter) {
    instance_.forge_maven_url += "/\x1b]0;owned\x07\x1b[2J\xc2\x9b";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto spec = install_instance(instance_);
    ::testing::internal::GetCapturedStdout();
    std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(spec);
    EXPECT_THAT(errors, HasSubstr(":1/?]0;owned??[2J?/net/minecraftforge/forge/")) << errors;
    ASSERT_TRUE(errors.ends_with("\n"));
    EXPECT_FALSE(holds_control_character(errors.substr(0, errors.size() - 1))) << errors;
    ASSERT_EQ(spec.error().details().size(), 1u);
    EXPECT_EQ(spec.error().details()[0] + "\n", errors);
}

}  // namespace
}  // namespace quorvale::testing
