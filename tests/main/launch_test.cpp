#include "main/launch.hpp"

#include <string>
#include <vector>

#include "digest/digest.hpp"
#include "digest/hex.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;
using Args = std::vector<std::string>;

constexpr std::string_view kReleasePath = "/releases/v2.6.6/Loki-2.6.6.jar";

class PrepareLaunchTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        const std::string jar = "PK\x03\x04 an agent " + std::string(3000, 'a');
        std::string hex;
        windlass::digest::append_hex(
            hex, windlass::digest::digest_of<windlass::digest::Algorithm::Sha256>(jar));
        config_.agent_size = jar.size();
        config_.agent_sha256 = hex;
        server().answer(kReleasePath, 200, jar);
        spec_.main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
        spec_.jvm_args = {"-Xmx2G", "-Djava.library.path=/n", "-xms1G", "-XmS5G", "-Xms512M", "-cp",
                          "a.jar"};
        spec_.game_args = {"--username",
                           "Quorvale",
                           "--version",
                           "1.20.1-forge-47.4.28",
                           "--uuid",
                           "placeholder",
                           "--accessToken",
                           "0",
                           "--userType",
                           "legacy",
                           "--quickPlayMultiplayer",
                           "mc.example:25565"};
    }

    Session session() const {
        return Session{"access-1", "client-1",
                       Profile{"0123456789abcdef0123456789abcdef", "Steve"}};
    }

    windlass::base::LaunchSpec spec_;
};

TEST_F(PrepareLaunchTest, WritesThePlayerReplacesTheHeapAndAppendsTheTen) {
    auto prepared = prepare_launch(config_, spec_, session());
    ASSERT_TRUE(prepared) << prepared.error().one_line();
    EXPECT_EQ(spec_.game_args,
              (Args{"--username", "Steve", "--version", "1.20.1-forge-47.4.28", "--uuid",
                    "0123456789abcdef0123456789abcdef", "--accessToken", "access-1", "--userType",
                    "msa", "--quickPlayMultiplayer", "mc.example:25565"}));
    // Forward slashes on Windows too.
    const std::string agent = (data_folder() / "agents" / "Loki-2.6.6.jar").generic_string();
    const std::string base = config_.server_url;
    EXPECT_EQ(spec_.jvm_args,
              (Args{"-Djava.library.path=/n", "-xms1G", "-XmS5G", "-cp", "a.jar", "-Xms1G",
                    "-Xmx4G", "-javaagent:" + agent, "-Dminecraft.api.env=custom",
                    "-Dminecraft.api.auth.host=" + base + "/auth",
                    "-Dminecraft.api.account.host=" + base + "/account",
                    "-Dminecraft.api.profiles.host=" + base + "/account",
                    "-Dminecraft.api.session.host=" + base + "/session",
                    "-Dminecraft.api.services.host=" + base + "/services",
                    "-Dminecraft.api.discovery.host=" + base + "/discovery/minecraft/client"}));
    EXPECT_EQ(spec_.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_TRUE(fs::is_regular_file(agent));
}

TEST_F(PrepareLaunchTest, AMissingFlagStopsBeforeTheAgent) {
    spec_.game_args = {"--username", "Quorvale", "--accessToken", "0", "--userType", "legacy"};
    auto prepared = prepare_launch(config_, spec_, session());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().one_line(), "Minecraft launch argument --uuid is missing");
    EXPECT_EQ(spec_.game_args[1], "Steve");
    EXPECT_TRUE(requests_to(kReleasePath).empty());
    EXPECT_FALSE(fs::exists(data_folder() / "agents"));
}

TEST_F(PrepareLaunchTest, TheAgentsErrorComesBackAsItIs) {
    server().answer(kReleasePath, 404, "gone");
    ::testing::internal::CaptureStdout();
    auto prepared = prepare_launch(config_, spec_, session());
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().message(), "authentication agent download was rejected");
    EXPECT_THAT(prepared.error().one_line(), HasSubstr("404"));
}

}  // namespace
}  // namespace quorvale::testing
