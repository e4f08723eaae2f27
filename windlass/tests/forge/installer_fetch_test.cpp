/*
 * Tests how a loader's installer jar is fetched and checked against its published SHA-1, along
 * with the digest parser, the owner-only work folder and the search for missing processed files.
 * The fetch tests share one loopback server: the fixture publishes a jar and its digest under the
 * test's own name, the test may replace either route, and then it calls fetch(). They judge the
 * result by the returned file, the copy on disk and the number of requests the server saw. The
 * remaining tests call their functions directly on strings or temporary folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../support/test_server.hpp"
#include "digest/digest.hpp"
#include "forge/error.hpp"
#include "forge/installer_fetch.hpp"
#include "forge/processed_files.hpp"
#include "forge/work_dir.hpp"

namespace windlass::forge {
namespace {

namespace fs = std::filesystem;
using test_support::Route;
using test_support::TestServer;

// Created at the first call and shared by the tests of this process. Routes and counts outlive a
// test, which is why the fixture puts the test's name into its paths.
TestServer& server() {
    static TestServer instance;
    return instance;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Reads from the file's current position, so comparing the result with the whole jar also checks
// that fetch_installer hands back a file set to its start. A read error ends the loop just like
// the end of the file, and the shortened text then fails the comparison.
std::string read(platform::File& file) {
    std::string out;
    char buffer[4096];
    for (;;) {
        auto got = file.read(buffer, sizeof buffer);
        if (!got || *got == 0) break;
        out.append(buffer, *got);
    }
    return out;
}

class Counter final : public base::InstallHandler {
  public:
    // The comparison adds 1 for event 29 and 0 for any other event.
    void on_event(const base::InstallEvent& event) override { progress += event.number() == 29; }
    int progress = 0;
};

// Keeps a remote path and a local file per test. SetUp publishes a matching pair, so a test that
// changes no route sees a correct download.
class FetchInstaller : public ::testing::Test {
  protected:
    void SetUp() override {
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("windlass-fetch-" + std::to_string(::getpid()) + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "installer.jar";
        path = "/" + name + "/x-installer.jar";
        server().route(Route{.path = path, .body = jar});
        // The digest is followed by two spaces, the file name and a line break, the form checksum
        // tools write, so the parser has to pass over the rest. Registering the same path again
        // replaces the route, which the failure tests depend on.
        server().route(Route{.path = path + ".sha1",
                             .body = json::sha1_hex(digest::sha1_of(jar)) + "  x-installer.jar\n"});
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every call uses the same address and the same target file, so calling it twice acts like a
    // second install that finds the first one's jar.
    std::expected<platform::File, ForgeError> fetch() {
        return fetch_installer(server().url(path), file, "1.0", handler);
    }

    std::string name, path;
    fs::path dir, file;
    // Starts with the signature of a zip file but is plain text after that, so the fetch may check
    // its bytes but cannot unpack it.
    const std::string jar = "PK\x03\x04 the real installer";
    Counter handler;
};

// The request count tells reuse from download: it stays at 1 for the intact jar and goes to 2 once
// the file on disk no longer matches.
TEST_F(FetchInstaller, ReusesOnlyAJarThatMatchesThePublishedDigest) {
    auto first = fetch();
    ASSERT_TRUE(first) << first.error().debug();
    EXPECT_EQ(read(*first), jar);
    EXPECT_GT(handler.progress, 0);
    EXPECT_EQ(server().count(path), 1);

    auto second = fetch();
    ASSERT_TRUE(second);
    EXPECT_EQ(read(*second), jar);
    EXPECT_EQ(server().count(path), 1);  // reused

    // A planted or half-written jar is not used: it is downloaded again.
    std::ofstream(file, std::ios::trunc) << "planted";
    auto third = fetch();
    ASSERT_TRUE(third);
    EXPECT_EQ(read(*third), jar);
    // The copy on disk must be replaced too, not just the content of the returned file, or the
    // next call would meet the planted text again.
    EXPECT_EQ(read(file), jar);
    EXPECT_EQ(server().count(path), 2);
}

TEST_F(FetchInstaller, WithoutAPublishedDigestDownloadsEveryTime) {
    // Status 404 means that no digest is published. That is no error, but nothing can vouch for
    // the jar on disk, so the second call downloads it again.
    server().route(Route{.path = path + ".sha1", .status = 404});
    ASSERT_TRUE(fetch());
    ASSERT_TRUE(fetch());
    EXPECT_EQ(server().count(path), 2);
}

// Unlike a 404, these answers leave open whether a digest exists, so the fetch must stop before it
// asks for the jar.
TEST_F(FetchInstaller, AnUnreadablePublishedDigestFailsWithoutDownloading) {
    struct Case {
        const char* what;
        Route sha1;
        bool failed_download;  // else a digest that cannot be read
    };
    const Case cases[] = {
        {"server error", Route{.status = 500}, true},
        {"forbidden", Route{.status = 403}, true},
        {"no digest in it", Route{.body = "<html>maintenance</html>"}, false},
        {"empty", Route{.body = ""}, false},
    };
    // A jar that matches nothing published is on disk; it is neither used nor replaced.
    std::ofstream(file) << "planted";
    for (const Case& c : cases) {
        // The table is constant and cannot know the fixture's path, so each route is copied and
        // completed here.
        Route sha1 = c.sha1;
        sha1.path = path + ".sha1";
        server().route(sha1);
        auto got = fetch();
        ASSERT_FALSE(got) << c.what;
        ASSERT_NE(got.error().base(), nullptr) << c.what << ": " << got.error().debug();
        // A failed transfer gives a Download error that lists the digest's address and no other.
        // An answer without a digest in it gives an Internal error whose text names that address.
        if (c.failed_download) {
            const auto* download = got.error().base()->get_if<base::BaseError::Download>();
            ASSERT_NE(download, nullptr) << c.what << ": " << got.error().debug();
            std::vector<std::string> failed;
            for (const auto& error : download->batch.iter_errors())
                failed.push_back(error.core.url);
            EXPECT_EQ(failed, std::vector<std::string>{server().url(path) + ".sha1"}) << c.what;
        } else {
            EXPECT_TRUE(got.error().base()->is<base::BaseError::Internal>()) << c.what;
            EXPECT_NE(
                got.error().display().find("@ download digest: " + server().url(path) + ".sha1"),
                std::string::npos)
                << c.what << ": " << got.error().display();
        }
        // The count adds up over the loop, so one request for the jar would fail this case and
        // those after it.
        EXPECT_EQ(server().count(path), 0) << c.what;
        EXPECT_EQ(read(file), "planted") << c.what;
    }
}

TEST_F(FetchInstaller, ADownloadThatDoesNotMatchFails) {
    // Only the jar's route changes; the published digest still belongs to the original content, so
    // the two no longer agree.
    server().route(Route{.path = path, .body = "tampered"});
    auto got = fetch();
    ASSERT_FALSE(got);
    ASSERT_NE(got.error().base(), nullptr);
    EXPECT_TRUE(got.error().base()->is<base::BaseError::Download>());
}

// The missing digest alone would let the download go on, so it is the jar's own 404 that becomes
// InstallerNotFound. The version in it is the 1.0 that fetch() passes.
TEST_F(FetchInstaller, MissingInstallerIsNotFound) {
    server().route(Route{.path = path, .status = 404});
    server().route(Route{.path = path + ".sha1", .status = 404});
    auto got = fetch();
    ASSERT_FALSE(got);
    auto* missing = got.error().get_if<ForgeError::InstallerNotFound>();
    ASSERT_NE(missing, nullptr) << got.error().debug();
    EXPECT_EQ(missing->version, "1.0");
}

// A digest is 40 hexadecimal digits, with blanks before it and a file name after it allowed.
// Dropping the first digit leaves 39, which must be refused.
TEST(PublishedSha1, Table) {
    const std::string hex = "ed31ce02ac69176f34353235cb2508d5a0f1e088";
    EXPECT_TRUE(parse_published_sha1(hex));
    EXPECT_TRUE(parse_published_sha1(" " + hex + "  forge.jar\r\n"));
    EXPECT_FALSE(parse_published_sha1(hex.substr(1)));
    EXPECT_FALSE(parse_published_sha1("<html>not found</html>"));
    EXPECT_FALSE(parse_published_sha1(""));
}

#ifndef _WIN32
// POSIX modes; the per-user folder of Windows is private already.
TEST(PrivateDir, IsOwnerOnly) {
    const fs::path root =
        fs::temp_directory_path() / ("windlass-private-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path dir = root / "a" / "work";
    // Neither the root nor the folder between exists yet, so the call has to create the parents as
    // well.
    ASSERT_TRUE(create_private_dir(dir));
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700 and not just
    // closed to group and others.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // An existing folder opened to others is closed again.
    fs::permissions(dir, fs::perms::all);
    ASSERT_TRUE(create_private_dir(dir));
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // A link in its place is refused.
    const fs::path link = root / "link";
    // The link leads to a folder that was accepted a moment ago, so the refusal can only come from
    // the link itself.
    fs::create_directory_symlink(dir, link);
    EXPECT_FALSE(create_private_dir(link));
    fs::remove_all(root);
}
#endif

// Adds the files one at a time and expects the reason to move on to the next missing one. The
// order of the touch calls therefore follows the order of the checks: patched, universal, srg and
// then extra jar.
TEST(ProcessedFiles, FirstMissingFileDecides) {
    using base::LoaderInstallReason;
    const fs::path libs =
        fs::temp_directory_path() / ("windlass-processed-" + std::to_string(::getpid()));
    fs::remove_all(libs);
    auto touch = [&](const fs::path& relative) {
        fs::create_directories((libs / relative).parent_path());
        std::ofstream(libs / relative) << "x";
    };
    const auto forge = *maven::Gav::parse("net.minecraftforge:forge:1.20.1-47.4.23");
    // The option is given twice and the last value counts: the folder expected below is
    // 1.20.1-20230612.114412, where the first value would give 1.20.1-1.
    const std::vector<std::string> args{"--fml.mcpVersion", "1", "--fml.mcpVersion",
                                        "20230612.114412"};
    auto check = [&](ProcessedFilesCheck kind) {
        return missing_processed_file(kind, forge, "1.20.1", libs, args);
    };
    EXPECT_EQ(check(ProcessedFilesCheck::None), std::nullopt);
    EXPECT_EQ(check(ProcessedFilesCheck::McpFolderExtra), LoaderInstallReason::PatchedJarAbsent);
    touch("net/minecraftforge/forge/1.20.1-47.4.23/forge-1.20.1-47.4.23-client.jar");
    EXPECT_EQ(check(ProcessedFilesCheck::McpFolderExtra), LoaderInstallReason::UniversalJarAbsent);
    touch("net/minecraftforge/forge/1.20.1-47.4.23/forge-1.20.1-47.4.23-universal.jar");
    EXPECT_EQ(check(ProcessedFilesCheck::McpFolderExtra), LoaderInstallReason::SrgJarAbsent);
    touch("net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-srg.jar");
    EXPECT_EQ(check(ProcessedFilesCheck::McpFolderExtra), LoaderInstallReason::ExtraJarAbsent);
    // Same reason as the line before, but for another file: this kind wants
    // client-1.20.1-extra-stable.jar in the plain 1.20.1 folder, the other an extra jar in the
    // folder with the mapping version.
    EXPECT_EQ(check(ProcessedFilesCheck::GameFolderExtra), LoaderInstallReason::ExtraJarAbsent);
    touch("net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-extra.jar");
    EXPECT_EQ(check(ProcessedFilesCheck::McpFolderExtra), std::nullopt);
    touch("net/minecraft/client/1.20.1/client-1.20.1-extra-stable.jar");
    EXPECT_EQ(check(ProcessedFilesCheck::GameFolderExtra), std::nullopt);
    // Without a mapping version nothing after the universal jar is tested.
    fs::remove_all(libs / "net/minecraft");
    EXPECT_EQ(
        missing_processed_file(ProcessedFilesCheck::McpFolderExtra, forge, "1.20.1", libs, {}),
        std::nullopt);

    const auto neo = *maven::Gav::parse("net.neoforged:neoforge:21.10.37");
    // For this kind the universal jar is tested before the patched one, the reverse of the order
    // above. The patched jar has an artifact folder of its own and carries the loader's version
    // 21.10.37, not the game's 1.21.10.
    EXPECT_EQ(missing_processed_file(ProcessedFilesCheck::PatchedClient, neo, "1.21.10", libs, {}),
              LoaderInstallReason::UniversalJarAbsent);
    touch("net/neoforged/neoforge/21.10.37/neoforge-21.10.37-universal.jar");
    EXPECT_EQ(missing_processed_file(ProcessedFilesCheck::PatchedClient, neo, "1.21.10", libs, {}),
              LoaderInstallReason::PatchedJarAbsent);
    touch("net/neoforged/minecraft-client-patched/21.10.37/minecraft-client-patched-21.10.37.jar");
    EXPECT_EQ(missing_processed_file(ProcessedFilesCheck::PatchedClient, neo, "1.21.10", libs, {}),
              std::nullopt);
    fs::remove_all(libs);
}

}  // namespace
}  // namespace windlass::forge
