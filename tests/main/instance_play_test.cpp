// The whole play path on loopback: the fake game vendor and Forge repository of the core's
// tests, the fake community server with the agent and a mod, the instance installed and
// prepared, and the record started under the real JDK.

// Under Wine only Linux's JDK exists, and a Unix program started by a Windows one gets none
// of its handles: the fixture builds its jars with the JDK, and every install here runs the
// Forge processors under Java, so the Windows build keeps only the tests' names.
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(PlayPathTest, InstallPrepareAndRunUnderTheJdk) {
    GTEST_SKIP() << "needs Java (the fixture's jars, Forge processors, the game): under Wine "
                    "only Linux's JDK exists, and its output cannot be read";
}
TEST(PlayPathTest, StartGameRunsTheGameWithTheRefreshedSession) {
    GTEST_SKIP() << "needs Java (the fixture's jars, Forge processors, the game): under Wine "
                    "only Linux's JDK exists, and its output cannot be read";
}
TEST(PlayPathTest, AJavaThatCannotStartIsNamed) {
    GTEST_SKIP() << "needs Java (the fixture's jars, Forge processors, the game): under Wine "
                    "only Linux's JDK exists, and its output cannot be read";
}
TEST(PlayPathTest, EachFailedDownloadIsListed) {
    GTEST_SKIP() << "needs Java (the fixture's jars, Forge processors, the game): under Wine "
                    "only Linux's JDK exists, and its output cannot be read";
}
TEST(PlayPathTest, AnotherInstallerFailureListsNoDownload) {
    GTEST_SKIP() << "needs Java (the fixture's jars, Forge processors, the game): under Wine "
                    "only Linux's JDK exists, and its output cannot be read";
}
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../../windlass/tests/support/fake_forge.hpp"
#include "digest/digest.hpp"
#include "digest/hex.hpp"
#include "main/instance.hpp"
#include "main/launch.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;
using windlass::test_support::LoaderRepositoriesServer;
using windlass::test_support::processor_jars;

constexpr std::string_view kReleasePath = "/releases/v2.6.6/Loki-2.6.6.jar";
constexpr std::string_view kModName = "tiny [test] mod.jar";
constexpr std::string_view kModPath = "/mods/tiny%20%5Btest%5D%20mod.jar";

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string hex_of(std::string_view bytes, bool sha512) {
    std::string out;
    if (sha512) {
        windlass::digest::append_hex(
            out, windlass::digest::digest_of<windlass::digest::Algorithm::Sha512>(bytes));
    } else {
        windlass::digest::append_hex(
            out, windlass::digest::digest_of<windlass::digest::Algorithm::Sha256>(bytes));
    }
    return out;
}

// The loopback repositories with the community's Forge build added, once per program.
LoaderRepositoriesServer& repositories() {
    static LoaderRepositoriesServer& repos = [] -> LoaderRepositoriesServer& {
        auto& server = LoaderRepositoriesServer::get();
        run("python3 '" + std::string(QUORVALE_TEST_SUPPORT) + "/instance_forge.py' '" +
            server.folder.string() + "' '" + server.server.url("/") + "' --real '" +
            QUORVALE_REAL_FIXTURES + "' --jars '" + processor_jars().dir.string() +
            "' --core-support '" + QUORVALE_CORE_TEST_SUPPORT + "'");
        return server;
    }();
    return repos;
}

// A real Java agent whose premain prints the JVM's input arguments, once per program.
const std::string& agent_jar() {
    static const std::string jar = [] {
        fs::path dir = fs::temp_directory_path() / ("quorvale-agent-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src" / "quorvale" / "test");
        write_file(dir / "src" / "quorvale" / "test" / "Agent.java",
                   "package quorvale.test;\n"
                   "public class Agent {\n"
                   "    public static void premain(String options, "
                   "java.lang.instrument.Instrumentation instrumentation) {\n"
                   "        System.out.println(\"agent loaded\");\n"
                   "        for (String arg : java.lang.management.ManagementFactory"
                   ".getRuntimeMXBean().getInputArguments())\n"
                   "            System.out.println(\"jvmarg \" + arg);\n"
                   "    }\n"
                   "}\n");
        write_file(dir / "manifest.txt", "Premain-Class: quorvale.test.Agent\n");
        const std::string d = dir.string();
        run("javac -nowarn -d '" + d + "/classes' '" + d + "/src/quorvale/test/Agent.java'");
        run("jar --create --file '" + d + "/agent.jar' --manifest '" + d + "/manifest.txt' -C '" +
            d + "/classes' quorvale");
        std::string bytes = read_file(dir / "agent.jar");
        fs::remove_all(dir);
        return bytes;
    }();
    return jar;
}

// What the started game printed: its agent's view of the JVM arguments, then the main
// class and the game arguments.
struct GameOutput {
    bool agent = false;
    Args jvm_args;
    std::string main_class;
    Args game_args;
};

GameOutput parse_output(const std::string& text) {
    GameOutput out;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "agent loaded") out.agent = true;
        if (line.starts_with("jvmarg ")) out.jvm_args.push_back(line.substr(7));
        if (line.starts_with("main ")) out.main_class = line.substr(5);
        if (line.starts_with("arg ")) out.game_args.push_back(line.substr(4));
    }
    return out;
}

std::string value_after(const Args& args, std::string_view flag) {
    auto found = std::find(args.begin(), args.end(), flag);
    if (found == args.end() || std::next(found) == args.end()) return "<none>";
    return *std::next(found);
}

class PlayPathTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto& repos = repositories();
        config_.agent_url = server().base_url() + std::string(kReleasePath);
        config_.agent_size = agent_jar().size();
        config_.agent_sha256 = hex_of(agent_jar(), false);
        server().answer(kReleasePath, 200, agent_jar());
        mod_ = "PK\x03\x04 a tiny mod " + std::string(2000, 'm');
        server().answer(kModPath, 200, mod_);

        instance_.services = config_;
        instance_.mod_lock = fmt::format(
            R"({{"minecraft": "1.20.1", "loader": "forge", "mods": [{{"side": "client",)"
            R"( "filename": {}, "url": {}, "size": {}, "hashes": {{"sha512": "{}"}}}}]}})",
            test_support::json_string(kModName),
            test_support::json_string(server().base_url() + std::string(kModPath)), mod_.size(),
            hex_of(mod_, true));
        instance_.vendor_meta_url = repos.server.url("");
        instance_.vendor_assets_url = repos.server.url("/objects/");
        instance_.vendor_libraries_url = repos.server.url("/libraries/");
        instance_.maven_central_url = repos.server.url("");
        instance_.forge_maven_url = repos.server.url("/forge");
        instance_.loader_work_root = root_ / "loader-work";
        instance_.jvm_selection = windlass::base::JvmSelection::Fixed{processor_jars().java};
    }

    fs::path instance_dir() const { return data_folder() / "minecraft"; }

    std::expected<windlass::base::LaunchSpec, Error> install(std::string& printed,
                                                             std::string& errors) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto spec = install_instance(instance_);
        printed = ::testing::internal::GetCapturedStdout();
        errors = ::testing::internal::GetCapturedStderr();
        return spec;
    }

    // A shell script standing in for the JDK that keeps what the game prints (the
    // installer's processors run through it too, and pass straight on); `after` runs once
    // the game has ended.
    fs::path output_script(const fs::path& output, const std::string& after = "") const {
        const std::string java = "'" + processor_jars().java.string() + "'";
        fs::path script = root_ / "java.sh";
        write_file(script,
                   "#!/bin/sh\n"
                   "case \" $* \" in\n"
                   "  *\" cpw.mods.bootstraplauncher.BootstrapLauncher \"*) ;;\n"
                   "  *) exec " +
                       java +
                       " \"$@\";;\n"
                       "esac\n" +
                       java + " \"$@\" > '" + output.string() + "' 2>&1\n" + after);
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    void expect_prepared_game(const GameOutput& game, const Session& session) const {
        EXPECT_TRUE(game.agent);
        EXPECT_EQ(game.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
        EXPECT_EQ(value_after(game.game_args, "--username"), "Steve");
        EXPECT_EQ(value_after(game.game_args, "--uuid"), "8667ba71b85a4004af54457a9734eed7");
        EXPECT_EQ(value_after(game.game_args, "--accessToken"), session.accessToken);
        EXPECT_EQ(value_after(game.game_args, "--userType"), "msa");
        EXPECT_EQ(value_after(game.game_args, "--quickPlayMultiplayer"), "127.0.0.1:25565");
        const std::string base = config_.server_url;
        const Args ten = {"-Xms1G",
                          "-Xmx4G",
                          "-javaagent:" + (data_folder() / "agents" / "Loki-2.6.6.jar").string(),
                          "-Dminecraft.api.env=custom",
                          "-Dminecraft.api.auth.host=" + base + "/auth",
                          "-Dminecraft.api.account.host=" + base + "/account",
                          "-Dminecraft.api.profiles.host=" + base + "/account",
                          "-Dminecraft.api.session.host=" + base + "/session",
                          "-Dminecraft.api.services.host=" + base + "/services",
                          "-Dminecraft.api.discovery.host=" + base + "/discovery/minecraft/client"};
        ASSERT_GE(game.jvm_args.size(), ten.size());
        EXPECT_EQ(Args(game.jvm_args.end() - 10, game.jvm_args.end()), ten);
        for (std::size_t i = 0; i + 10 < game.jvm_args.size(); ++i) {
            EXPECT_FALSE(game.jvm_args[i].starts_with("-Xms") ||
                         game.jvm_args[i].starts_with("-Xmx"))
                << game.jvm_args[i];
        }
    }

    std::string mod_;
    InstanceConfig instance_;
};

TEST_F(PlayPathTest, InstallPrepareAndRunUnderTheJdk) {
    Session session = signed_in();
    std::string printed, errors;
    auto spec = install(printed, errors);
    ASSERT_TRUE(spec) << spec.error().report() << errors;
    EXPECT_EQ(printed, fmt::format("Downloading {}...\nClient modpack is ready (1 mods).\n"
                                   "Checking Minecraft 1.20.1 and Forge 47.4.28...\n",
                                   kModName));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(read_file(instance_dir() / "mods" / kModName), mod_);
    EXPECT_EQ(spec->main_dir, instance_dir());
    EXPECT_EQ(value_after(spec->game_args, "--username"), "Quorvale");
    // Heap sizes as an installer might give them: they must not reach the game.
    spec->jvm_args.insert(spec->jvm_args.begin(), {"-Xmx2G", "-Xms256M"});

    ::testing::internal::CaptureStdout();
    auto prepared = prepare_launch(instance_.services, *spec, session);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(prepared) << prepared.error().report();

    const fs::path output = root_ / "game-output.txt";
    windlass::base::LaunchSpec launch = *spec;
    launch.jvm_file = output_script(output);
    auto code = launch.spawn_and_wait();
    ASSERT_TRUE(code) << code.error().message();
    const std::string text = read_file(output);
    ASSERT_EQ(*code, 0u) << text;
    GameOutput game = parse_output(text);
    EXPECT_EQ(game.game_args, spec->game_args) << text;
    expect_prepared_game(game, session);

    // Everything is in place now: the next install fetches nothing of the mods.
    const auto mod_requests = requests_to(kModPath).size();
    spec = install(printed, errors);
    ASSERT_TRUE(spec) << spec.error().report();
    EXPECT_EQ(printed,
              "Client modpack is ready (1 mods).\n"
              "Checking Minecraft 1.20.1 and Forge 47.4.28...\n");
    EXPECT_EQ(requests_to(kModPath).size(), mod_requests);
}

// start_game refreshes the saved session, installs, prepares and leaves the game running:
// the stand-in JDK reports through a named pipe when the game has ended.
TEST_F(PlayPathTest, StartGameRunsTheGameWithTheRefreshedSession) {
    const Session before = signed_in();
    const fs::path output = root_ / "game-output.txt";
    const fs::path done = root_ / "done";
    ASSERT_EQ(::mkfifo(done.c_str(), 0600), 0);
    instance_.jvm_selection = windlass::base::JvmSelection::Fixed{
        output_script(output, "echo $? > '" + done.string() + "'\n")};
    int pipe = ::open(done.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);

    ::testing::internal::CaptureStdout();
    auto started = start_game(instance_);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started) << started.error().report();

    pollfd wait{pipe, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 180'000), 1) << "the game did not end";
    char status[16] = {};
    ASSERT_GT(::read(pipe, status, sizeof status - 1), 0);
    ::close(pipe);
    EXPECT_STREQ(status, "0\n");

    auto session = load_session(config_);
    ASSERT_TRUE(session);
    EXPECT_NE(session->accessToken, before.accessToken);
    expect_prepared_game(parse_output(read_file(output)), *session);
}

TEST_F(PlayPathTest, AJavaThatCannotStartIsNamed) {
    signed_in();
    std::string printed, errors;
    ASSERT_TRUE(install(printed, errors));
    const fs::path java = root_ / "not-a-program";
    write_file(java, "not executable");
    instance_.jvm_selection = windlass::base::JvmSelection::Fixed{java};
    ::testing::internal::CaptureStdout();
    auto started = start_game(instance_);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "cannot start Minecraft");
    EXPECT_EQ(started.error().causes().size(), 1u);
    EXPECT_TRUE(fs::is_directory(instance_dir() / "versions" / "forge-1.20.1-47.4.28"));
}

TEST_F(PlayPathTest, EachFailedDownloadIsListed) {
    // No asset object is where the settings say.
    auto& repos = repositories();
    instance_.vendor_assets_url = repos.server.url("/no-objects/");
    std::string printed, errors;
    auto spec = install(printed, errors);
    ASSERT_FALSE(spec);
    EXPECT_EQ(spec.error().message(), "Minecraft/Forge installation failed");
    EXPECT_FALSE(spec.error().causes().empty());

    auto index = nlohmann::json::parse(read_file(repos.folder / "indexes" / "5.json"));
    std::set<std::string> hashes;
    for (const auto& [name, object] : index["objects"].items())
        hashes.insert(object["hash"]);
    ASSERT_FALSE(hashes.empty());
    std::set<std::string> expected;
    for (const std::string& hash : hashes) {
        const std::string part = hash.substr(0, 2) + "/" + hash;
        expected.insert(fmt::format("Download failed: {}{} -> {} (invalid status: 404)",
                                    instance_.vendor_assets_url, part,
                                    (instance_dir() / "assets" / "objects" / part).string()));
    }
    std::set<std::string> lines;
    std::stringstream stream(errors);
    std::string line;
    while (std::getline(stream, line))
        lines.insert(line);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'),
              static_cast<std::ptrdiff_t>(hashes.size()));
}

TEST_F(PlayPathTest, AnotherInstallerFailureListsNoDownload) {
    instance_.forge_maven_url = repositories().server.url("/forge-failing");
    std::string printed, errors;
    auto spec = install(printed, errors);
    ASSERT_FALSE(spec);
    EXPECT_EQ(spec.error().message(), "Minecraft/Forge installation failed");
    EXPECT_EQ(spec.error().causes(), Args{"installer processor execution failed"});
    EXPECT_EQ(errors, "");
}

}  // namespace
}  // namespace quorvale::testing
#endif
