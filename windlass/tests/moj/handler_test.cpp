/*
 * Runs MojangHandler against a local HTTP server and checks which files it fetches, which events
 * it passes on and which failures it records. The fixture plays the installer: it sends events to
 * the handler, which works on them and forwards them to a Recorder standing for the caller. The
 * version document and the manifest describing it are served under paths that carry the test's
 * name, and files go to a directory of the test's own. The server is shared by the tests, so SetUp
 * must reset it before adding routes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../support/test_env.hpp"
#include "../support/test_server.hpp"
#include "base/hierarchy.hpp"
#include "base/resolved_library.hpp"
#include "digest/digest.hpp"
#include "json/sha1_hex.hpp"
#include "moj/handler.hpp"

namespace windlass::moj {
namespace {

namespace fs = std::filesystem;
using base::InstallEvent;
using test_support::Route;
using test_support::TestServer;

// Created on the first call and then kept for the whole run, so routes and request counts would
// carry over between tests without a reset.
TestServer& server() {
    static TestServer instance;
    return instance;
}

// Keeps the event numbers in the order of arrival, which is how the tests see that the handler's
// own events come before the one that caused them.
class Recorder final : public base::InstallHandler {
  public:
    void on_event(const InstallEvent& event) override {
        if (event.number() == 29) {
            ++progress;
        } else {
            numbers.push_back(event.number());
        }
    }
    // Without the progress events, whose count is the download engine's.
    std::vector<std::size_t> numbers;
    int progress = 0;
};

std::string sha1_of(std::string_view bytes) {
    return json::sha1_hex(digest::sha1_of(bytes));
}

class MojangHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs that overlap from sharing a directory.
        dir = fs::temp_directory_path() /
              ("windlass-moj-handler-" + std::to_string(test_support::process_id()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left under the same name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        test_support::set_env("XDG_DATA_HOME", (dir / "data").string());
        server().reset();
        base = server().url(
            fmt::format("/{}", ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        version_path = base.substr(base.find('/', 8)) + "/v/1.20.1.json";
        server().route(Route{.path = version_path, .body = version_body});
        manifest_path = base.substr(base.find('/', 8)) + "/mc/game/version_manifest_v2.json";
        // Digest and size are computed from version_body, so the manifest agrees with the document
        // served even when that text is changed. The doubled braces are fmt's way of writing a
        // literal one.
        server().route(Route{
            .path = manifest_path,
            .body = fmt::format(
                R"({{"latest":{{"release":"1.20.1","snapshot":"23w01a"}},"versions":[)"
                R"({{"id":"1.20.1","type":"release","time":"2023-06-12T13:25:51+00:00",)"
                R"("releaseTime":"2023-06-12T13:25:51+00:00","url":"{}","sha1":"{}","size":{}}}]}})",
                base + "/v/1.20.1.json", sha1_of(version_body), version_body.size())});
        file = dir / "versions" / "1.20.1" / "1.20.1.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The base installer's part for one version: event 4, then 5 while it is missing.
    void open_version(MojangHandler& handler) {
        handler.on_event(InstallEvent(InstallEvent::VersionOpening{"1.20.1", file}));
        // After a failure the second event is not sent, so a test sees the state the first one
        // left behind.
        if (handler.failure()) return;
        bool reopen = false;
        if (!fs::exists(file)) {
            // The handler answers through "reopen", setting it when it has put the file in place;
            // the variable must therefore outlive the event.
            handler.on_event(InstallEvent(InstallEvent::VersionMissing{"1.20.1", file, reopen}));
        }
        reopened = reopen;
    }

    fs::path dir, file;
    std::string base, version_path, manifest_path;
    const std::string version_body = R"({"id":"1.20.1"})";
    // The handler sees changes made here after its construction, as the override in the last test
    // shows, so it must not outlive the fixture.
    MojangInstaller settings;
    Recorder caller;
    bool reopened = false;
};

TEST_F(MojangHandlerTest, StaleVersionIsRemovedAndDownloadedAgain) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the handler looks at it. It differs from the manifest in size and digest.
    std::ofstream(file) << R"({"id":"1.20.1","old":true})";
    MojangHandler handler(caller, settings, base, "http://libs/");
    open_version(handler);
    ASSERT_FALSE(handler.failure()) << handler.failure()->display();
    // The handler does its work, then passes the event on: 31 comes before the 4 that
    // caused it, and 32 and 33 before their 5.
    EXPECT_EQ(caller.numbers, (std::vector<std::size_t>{31, 4, 32, 33, 5}));
    // Two files are downloaded, the manifest and the version, so a lower bound is enough.
    EXPECT_GE(caller.progress, 2);
    EXPECT_TRUE(reopened);
    std::ifstream in(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), version_body);
    // One request for the manifest serves both the check at event 4 and the download at event 5.
    EXPECT_EQ(server().count(manifest_path), 1);

    // A good file is left alone; the manifest comes from the cache (revalidated).
    caller.numbers.clear();
    MojangHandler again(caller, settings, base, "http://libs/");
    open_version(again);
    ASSERT_FALSE(again.failure());
    // Still the single request of the first handler: the file now matches the manifest.
    EXPECT_EQ(server().count(version_path), 1);
}

TEST_F(MojangHandlerTest, UnfetchedVersionsAreNotChecked) {
    settings.unfetched_versions.emplace_back(VersionPattern::All{});
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "stale";
    MojangHandler handler(caller, settings, base, "http://libs/");
    open_version(handler);
    EXPECT_FALSE(handler.failure());
    // The file exists, so event 5 is not sent, and its wrong content stays as it is.
    EXPECT_EQ(caller.numbers, (std::vector<std::size_t>{4}));
    EXPECT_EQ(server().count(manifest_path), 0);
}

TEST_F(MojangHandlerTest, MissingVersionNotInTheManifestPassesOn) {
    MojangHandler handler(caller, settings, base, "http://libs/");
    const fs::path other = dir / "versions" / "x" / "x.json";
    handler.on_event(InstallEvent(InstallEvent::VersionOpening{"x", other}));
    bool reopen = false;
    handler.on_event(InstallEvent(InstallEvent::VersionMissing{"x", other, reopen}));
    EXPECT_FALSE(handler.failure());
    // The handler has nothing to download for an id the manifest does not list, so it leaves
    // "reopen" false and forwards both events with none of its own.
    EXPECT_FALSE(reopen);
    EXPECT_EQ(caller.numbers, (std::vector<std::size_t>{4, 5}));
}

TEST_F(MojangHandlerTest, ManifestFailureIsRecordedAndTheEventHeldBack) {
    // Takes the place of the manifest route that SetUp added for the same path.
    server().route(Route{.path = manifest_path, .status = 500, .body = "down"});
    MojangHandler handler(caller, settings, base, "http://libs/");
    open_version(handler);
    ASSERT_TRUE(handler.failure());
    ASSERT_NE(handler.failure()->base(), nullptr);
    EXPECT_TRUE(handler.failure()->base()->is<base::BaseError::Download>());
    for (auto n : caller.numbers)
        EXPECT_NE(n, 4u);

    // An unreadable manifest names the cache file.
    server().route(Route{.path = manifest_path, .body = "{not json"});
    Recorder quiet;
    MojangHandler broken(quiet, settings, base, "http://libs/");
    open_version(broken);
    ASSERT_TRUE(broken.failure());
    auto* internal = broken.failure()->base()->get_if<base::BaseError::Internal>();
    ASSERT_NE(internal, nullptr);
    // The expected path is worked out from the same URL that the handler requests, so the two must
    // be built alike.
    EXPECT_EQ(internal->origin,
              download::cached_file_path(base + "/mc/game/version_manifest_v2.json").string());
}

TEST_F(MojangHandlerTest, FeaturesRootAndLibraryFixes) {
    settings.demo_mode = true;
    settings.window_size = std::pair<std::uint16_t, std::uint16_t>{1, 2};
    settings.quick_play_target = QuickPlay(QuickPlay::Realms{"r"});
    settings.authlib_upgrade_size = 10;
    settings.authlib_upgrade_sha1 = json::Sha1Digest{};
    MojangHandler handler(caller, settings, base, "http://libs/");
    base::Features features;
    handler.on_event(InstallEvent(InstallEvent::FeaturesFiltering{features}));
    EXPECT_EQ(features,
              (base::Features{"is_demo_user", "has_custom_resolution", "is_quick_play_realms"}));

    std::vector<base::HierarchyEntry> hierarchy(2);
    hierarchy[0].id = "forge-1";
    hierarchy[1].id = "1.20.1";
    handler.on_event(InstallEvent(InstallEvent::HierarchyDone{hierarchy}));
    // The root is the last entry of the hierarchy, not the version being installed, which comes
    // first.
    EXPECT_EQ(handler.root_version_id(), "1.20.1");

    std::vector<base::ResolvedLibrary> libraries{
        {*maven::Gav::parse("com.mojang:authlib:2.1.28"), std::nullopt, std::nullopt, false}};
    handler.on_event(InstallEvent(InstallEvent::LibrariesFiltering{libraries}));
    EXPECT_EQ(libraries[0].gav.as_str(), "com.mojang:authlib:2.2.30");
    // Event 38 reports the library upgrade and precedes event 10, the one that led to it.
    EXPECT_EQ(caller.numbers, (std::vector<std::size_t>{0, 3, 38, 10}));

    // A bad override after the upgrade: event 38 was sent, event 10 is held back.
    settings.lwjgl_override = "3.2.2";
    caller.numbers.clear();
    std::vector<base::ResolvedLibrary> again{
        {*maven::Gav::parse("com.mojang:authlib:2.1.28"), std::nullopt, std::nullopt, false}};
    handler.on_event(InstallEvent(InstallEvent::LibrariesFiltering{again}));
    EXPECT_EQ(caller.numbers, (std::vector<std::size_t>{38}));
    ASSERT_TRUE(handler.failure());
    auto* lwjgl = handler.failure()->get_if<MojangError::LwjglFixNotFound>();
    ASSERT_NE(lwjgl, nullptr);
    EXPECT_EQ(lwjgl->version, "3.2.2");
}

}  // namespace
}  // namespace windlass::moj
