#include "main/agent.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "digest/digest.hpp"
#include "digest/hex.hpp"
#include "planted_files.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kReleasePath = "/releases/v2.6.6/Loki-2.6.6.jar";
// Expected on standard output when a download goes ahead, even if the final rename then fails. A
// valid agent, or one that cannot be checked, prints nothing.
constexpr std::string_view kLine = "Downloading the Quorvale authentication agent...\n";

class AgentTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        jar_ = "PK\x03\x04 the agent jar " + std::string(5000, 'j');
        std::string hex;
        windlass::digest::append_hex(
            hex, windlass::digest::digest_of<windlass::digest::Algorithm::Sha256>(jar_));
        config_.agent_size = jar_.size();
        config_.agent_sha256 = hex;
        server().answer(kReleasePath, 200, jar_);
    }
    fs::path agents() const { return data_folder() / "agents"; }
    fs::path agent() const { return agents() / "Loki-2.6.6.jar"; }
    // The old fixed temporary name.
    fs::path part() const { return agents() / ".Loki-2.6.6.jar.part"; }
    // Every temporary file in the agents folder, whatever its name.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> parts;
        std::error_code error;
        for (fs::directory_iterator it(agents(), error), end; !error && it != end;
             it.increment(error)) {
            std::string name = it->path().filename().string();
            if (name.ends_with(".part")) parts.push_back(name);
        }
        return parts;
    }

    // Only one stdout capture can be active at a time, so the capture is closed before returning,
    // whatever the result, and a test may call this again.
    std::expected<fs::path, Error> ensure(std::string& printed) {
        ::testing::internal::CaptureStdout();
        auto result = ensure_agent(config_);
        printed = ::testing::internal::GetCapturedStdout();
        return result;
    }
    // Counts over the whole test, so after a second ensure the expected number is the running
    // total.
    std::size_t downloads() const { return requests_to(kReleasePath).size(); }

    std::string jar_;
};

TEST_F(AgentTest, ABuildWithoutSizeOrDigestRunsNoAgent) {
    // Takes away one value per round and leaves the other, so each is shown to be required by
    // itself. The refusal comes before any request and before the agents folder is made.
    for (int which = 0; which < 2; ++which) {
        Config config = config_;
        if (which == 0) config.agent_size.reset();
        if (which == 1) config.agent_sha256.reset();
        auto result = ensure_agent(config);
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().one_line(),
                    HasSubstr("this build has no authentication agent digest"));
    }
    EXPECT_EQ(downloads(), 0u);
    EXPECT_FALSE(fs::exists(agents()));
}

TEST_F(AgentTest, AMissingAgentIsDownloadedCheckedAndPutInPlace) {
    std::string printed;
    auto path = ensure(printed);
    ASSERT_TRUE(path) << path.error().one_line();
    EXPECT_EQ(*path, agent());
    EXPECT_EQ(printed, kLine);
    EXPECT_EQ(read_file(agent()), jar_);
    EXPECT_THAT(leftovers(), ::testing::ElementsAre());
    auto requests = requests_to(kReleasePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["user-agent"], "QuorvaleLauncher/0.3.1");

    // Present and valid: no line, no request.
    path = ensure(printed);
    ASSERT_TRUE(path);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(downloads(), 1u);
}

TEST_F(AgentTest, ADamagedAgentIsReplaced) {
    std::string same_length = jar_;
    // Flips one bit, turning a 'j' into a 'k'. The length stays right, so only the digest can
    // tell.
    same_length[100] ^= 1;
    for (const std::string& damaged : {same_length, jar_ + "x", std::string()}) {
        write_file(agent(), damaged);
        std::string printed;
        auto path = ensure(printed);
        ASSERT_TRUE(path) << path.error().one_line();
        EXPECT_EQ(printed, kLine);
        EXPECT_EQ(read_file(agent()), jar_);
    }
    // One download for each of the three damaged files: same length, one byte too long, and empty.
    EXPECT_EQ(downloads(), 3u);
}

TEST_F(AgentTest, OtherContentFailsTheCheckAndLeavesThePreviousFile) {
    write_file(agent(), "old damaged agent");
    const std::string wrong_same_size(jar_.size(), 'e');
    for (const std::string& body :
         {std::string("<html>error page</html>"), wrong_same_size, jar_ + "more"}) {
        server().answer(kReleasePath, 200, body);
        std::string printed;
        auto path = ensure(printed);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().one_line(), "authentication agent integrity check failed");
        EXPECT_EQ(read_file(agent()), "old damaged agent");
        EXPECT_THAT(leftovers(), ::testing::ElementsAre());
    }
}

TEST_F(AgentTest, ARejectedDownloadNamesTheStatus) {
    server().answer(kReleasePath, 404, "not here");
    std::string printed;
    auto path = ensure(printed);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "authentication agent download was rejected");
    EXPECT_THAT(path.error().one_line(), HasSubstr("404"));
    EXPECT_THAT(leftovers(), ::testing::ElementsAre());
    EXPECT_FALSE(fs::exists(agent()));
}

TEST_F(AgentTest, AnUnreachableReleaseHost) {
    config_.agent_url = "https://127.0.0.1:1/Loki-2.6.6.jar";
    std::string printed;
    auto path = ensure(printed);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "cannot download the Quorvale authentication agent");
    EXPECT_THAT(leftovers(), ::testing::ElementsAre());
}

TEST_F(AgentTest, RedirectsAreFollowedOnlyToHttps) {
    server().redirect("/latest", std::string(server().base_url()) + "/hop");
    server().redirect("/hop", std::string(server().base_url()) + std::string(kReleasePath));
    config_.agent_url = server().base_url() + "/latest";
    std::string printed;
    auto path = ensure(printed);
    ASSERT_TRUE(path) << path.error().one_line();
    EXPECT_EQ(read_file(agent()), jar_);

    fs::remove(agent());
    server().redirect("/latest", server().http_base_url() + std::string(kReleasePath));
    path = ensure(printed);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "cannot download the Quorvale authentication agent");
    EXPECT_EQ(downloads(), 1u);  // the plain-HTTP copy was never asked for
    EXPECT_FALSE(fs::exists(agent()));
    EXPECT_THAT(leftovers(), ::testing::ElementsAre());

    config_.agent_url = server().http_base_url() + std::string(kReleasePath);
    path = ensure(printed);
    ASSERT_FALSE(path);
    EXPECT_EQ(downloads(), 1u);
}

// A link at the old fixed temporary name or at the agent's own name, to a file outside the
// folder: the download goes to a new file of its own, so the outside file is never written,
// whether the download is then taken or refused, and the agent is a file of its own.
TEST_F(AgentTest, LinksAtTheTemporaryNameOrTheAgentAreNotWrittenThrough) {
    const fs::path outside = root_ / "outside.jar";
    for (LinkKind kind : plantable_links()) {
        for (std::string at : {".Loki-2.6.6.jar.part", "Loki-2.6.6.jar"}) {
            for (bool refused : {false, true}) {
                SCOPED_TRACE(std::string(link_kind_name(kind)) + " at " + at +
                             (refused ? ", download refused" : ""));
                fs::remove_all(agents());
                write_file(outside, "outside the folder");
                plant_link(kind, outside, agents() / at);
                server().answer(kReleasePath, 200, refused ? "<html>oops</html>" : jar_);
                std::string printed;
                auto path = ensure(printed);
                EXPECT_EQ(read_file(outside), "outside the folder");
                EXPECT_THAT(leftovers(), ::testing::ElementsAre());
                if (refused) {
                    ASSERT_FALSE(path);
                    EXPECT_EQ(path.error().one_line(),
                              "authentication agent integrity check failed");
                    continue;
                }
                ASSERT_TRUE(path) << path.error().one_line();
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(agent())));
                EXPECT_EQ(read_file(agent()), jar_);
            }
        }
    }
}

// What a killed download left, under the fixed name of old or a name of its own, goes with
// the next download.
TEST_F(AgentTest, LeftoverTemporaryFilesGoWithTheNextDownload) {
    write_file(part(), std::string(jar_.size() * 2, 'z'));
    write_file(agents() / ".Loki-2.6.6.jar.0123456789ab.part", "killed");
    std::string printed;
    auto path = ensure(printed);
    ASSERT_TRUE(path) << path.error().one_line();
    EXPECT_EQ(read_file(agent()), jar_);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(agents())) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(entries, ::testing::ElementsAre("Loki-2.6.6.jar"));
}

TEST_F(AgentTest, AFolderInPlaceOfTheAgentMakesTheRenameFail) {
    fs::create_directories(agent());
    std::string printed;
    auto path = ensure(printed);
    ASSERT_FALSE(path);
    EXPECT_EQ(printed, kLine);
    EXPECT_EQ(path.error().chain().size(), 1u);
    EXPECT_THAT(path.error().message(), HasSubstr("(os error "));
    EXPECT_TRUE(fs::is_directory(agent()));
    EXPECT_THAT(leftovers(), ::testing::ElementsAre());
}

TEST_F(AgentTest, AnAgentThatCannotBeCheckedFailsWithoutDownloading) {
    // "agents" is a file, so the agent's metadata cannot be read.
    write_file(agents(), "not a folder");
    std::string printed;
    auto path = ensure(printed);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().chain().size(), 1u);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(downloads(), 0u);
}

TEST_F(AgentTest, AnUnreadableAgentFailsWithoutDownloading) {
#ifdef _WIN32
    GTEST_SKIP() << "an agent that cannot be opened needs a descriptor limit or a file mode "
                    "that refuses reading, both POSIX-only";
#else
    write_file(agent(), jar_);
    // The agent cannot be opened: no descriptor is left (a limit that binds root too).
    ::testing::internal::CaptureStdout();
    const int lowest = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    auto path = ensure_agent(config_);
    ::setrlimit(RLIMIT_NOFILE, &before);
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().chain().size(), 1u);
    EXPECT_THAT(path.error().message(), HasSubstr("(os error 24)"));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(downloads(), 0u);

    // No permission to read it (root reads every file).
    if (::geteuid() != 0) {
        fs::permissions(agent(), fs::perms::none);
        path = ensure(printed);
        fs::permissions(agent(), fs::perms::owner_all);
        ASSERT_FALSE(path);
        EXPECT_THAT(path.error().message(), HasSubstr("Permission denied"));
        EXPECT_EQ(printed, "");
        EXPECT_EQ(downloads(), 0u);
    }
#endif
}

TEST_F(AgentTest, ValidityIsSizeThenDigestOfARegularFile) {
    EXPECT_FALSE(*agent_is_valid(config_, agent()));
    fs::create_directories(agent());
    EXPECT_FALSE(*agent_is_valid(config_, agent()));
    fs::remove(agent());
    write_file(agent(), jar_);
    EXPECT_TRUE(*agent_is_valid(config_, agent()));
    const fs::path link = agents() / "link.jar";
#ifdef _WIN32
    // Making a link needs a right that a Windows user may lack.
    std::error_code no_link;
    fs::create_symlink(agent(), link, no_link);
    if (no_link) return;
#else
    fs::create_symlink(agent(), link);
#endif
    EXPECT_TRUE(*agent_is_valid(config_, link));
}

}  // namespace
}  // namespace quorvale::testing
