// Whole Mojang installs against the loopback game vendor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../support/fake_vendor.hpp"
#include "../support/test_env.hpp"
#include "base/error.hpp"
#include "moj/launch_fixes.hpp"
#include "moj/settings.hpp"
#include "platform/host_name.hpp"

namespace windlass::moj {
namespace {

namespace fs = std::filesystem;
using base::InstallEvent;

// One loopback server and one generated file tree serve every test of the process. The folder name
// carries the process id, so test processes running side by side do not delete each other's tree.
// Member order matters: the server is constructed first and destroyed last, after the folder has
// been removed.
struct Vendor {
    test_support::TestServer server;
    fs::path folder = fs::temp_directory_path() /
                      ("windlass-moj-vendor-" + std::to_string(test_support::process_id()));
    Vendor() {
        fs::remove_all(folder);
        test_support::VendorOptions options;
        options.versions = "1.20.1";
        options.assets = "4";
        // The builder takes the server's own URL, so the server has to exist, address included,
        // before the tree is made; serving starts once the tree is complete.
        test_support::build_vendor(folder, server.url("/"), options);
        server.serve_folder(folder, true, false);
    }
    ~Vendor() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Built by the first test that asks and kept until the process exits. Its request counts
    // therefore run on from test to test.
    static Vendor& get() {
        static Vendor vendor;
        return vendor;
    }
};

// Keeps the event numbers of one install in order of arrival, so a test can ask afterwards whether
// an event came. Event 29 is filtered out, so saw(29) is false whatever happened.
class Recorder final : public base::InstallHandler {
  public:
    void on_event(const InstallEvent& event) override {
        if (event.number() != 29) numbers.push_back(event.number());
    }
    bool saw(std::size_t n) const {
        return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
    }
    std::vector<std::size_t> numbers;
};

class MojangInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together give each test its own game folder; what a former run
        // left under the same name is cleared first.
        root = fs::temp_directory_path() /
               ("windlass-moj-install-" + std::to_string(test_support::process_id()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Points the user data folder into the test's root, so that data looked up through this
        // variable stays out of the real home folder.
        test_support::set_env("XDG_DATA_HOME", (root / "data").string());
        auto& vendor = Vendor::get();
        settings = MojangInstaller(root / "game");
        settings.meta_base_url = vendor.server.url("");
        settings.assets_base_url = vendor.server.url("/objects/");
        settings.libraries_base_url = vendor.server.url("/libraries/");
        java = root / "javaw.exe";
        // An empty file stands in for the Java executable. The tests read the returned arguments
        // and do not launch the game.
        std::ofstream(java) << "";
        settings.jvm_selection = base::JvmSelection::Fixed{java};
        manifest_path = "/mc/game/version_manifest_v2.json";
        // The shared server may already have counted manifest requests of earlier tests. With 1
        // counted here and 2 after an install, manifest_requests() gives 1.
        manifest_before = vendor.server.count(manifest_path);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    long manifest_requests() { return Vendor::get().server.count(manifest_path) - manifest_before; }
    fs::path version_file() const { return root / "game/versions/1.20.1/1.20.1.json"; }

    fs::path root, java;
    std::string manifest_path;
    long manifest_before = 0;
    MojangInstaller settings;
};

TEST_F(MojangInstall, ReleaseFromTheManifestWithTheHostUser) {
    settings.game_version = MojangVersion::Release{};
    settings.player_uuid = *Uuid::parse("00000000-0000-0000-0000-000000000009");
    settings.quick_play_target = QuickPlay(QuickPlay::Multiplayer{"mc.example", 25565});
    settings.window_size = std::pair<std::uint16_t, std::uint16_t>{800, 600};
    Recorder recorder;
    // install() also writes what it resolved back into the settings: the version id, player UUID
    // and player name are checked there, not in the returned spec.
    auto spec = settings.install(recorder);
    ASSERT_TRUE(spec) << spec.error().display() << "\n" << spec.error().debug();
    EXPECT_EQ(settings.version_id, "1.20.1");
    EXPECT_EQ(manifest_requests(), 1);                  // once, handed to the handler
    EXPECT_TRUE(recorder.saw(32) && recorder.saw(33));  // the document was missing
    // A UUID without a name: the host's user replaces both.
    const Uuid host =
        uuid::name_based_sha1(default_user_namespace(), platform::dns_host_name().value_or(""));
    EXPECT_EQ(settings.player_uuid, host);
    // The first group of a hyphenated UUID has eight hex digits, so the name is that group and
    // holds no hyphen.
    EXPECT_EQ(settings.player_name, host.hyphenated().substr(0, 8));
    auto has = [&](std::string_view arg) {
        return std::find(spec->game_args.begin(), spec->game_args.end(), arg) !=
               spec->game_args.end();
    };
    EXPECT_TRUE(has(settings.player_name));
    // The quick play target becomes one host:port argument, not the separate --server option.
    EXPECT_TRUE(has("mc.example:25565"));
    EXPECT_FALSE(has("--server"));
    EXPECT_TRUE(has("800"));
    // Fails only when both hold; a --width argument or event 37 alone is accepted.
    EXPECT_FALSE(has("--width") && recorder.saw(37));
    // Placeholders in the version document are written as ${name}; one left in either list would
    // reach the game unreplaced.
    for (const auto* list : {&spec->jvm_args, &spec->game_args}) {
        for (const std::string& arg : *list)
            EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
    }
}

TEST_F(MojangInstall, NamedVersionsFetchTheManifestOnlyWhenNeeded) {
    settings.game_version = MojangVersion::Name{"1.20.1"};
    settings.set_offline_username("Steve");
    Recorder first;
    ASSERT_TRUE(settings.install(first));
    EXPECT_EQ(manifest_requests(), 1);

    // Every version unfetched: no request at all, even with the document stale.
    settings.unfetched_versions.emplace_back(VersionPattern::All{});
    std::string document;
    {
        std::ifstream in(version_file());
        document.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The added space makes the document differ from the vendor's while it stays valid JSON, so
    // the second install can still read it. The temporary stream closes at the end of the
    // statement, before that install starts.
    std::ofstream(version_file(), std::ios::app) << " ";
    Recorder second;
    ASSERT_TRUE(settings.install(second));
    EXPECT_EQ(manifest_requests(), 1);
    EXPECT_FALSE(second.saw(31));

    // Checked again: the stale document is replaced.
    settings.unfetched_versions.clear();
    Recorder third;
    ASSERT_TRUE(settings.install(third));
    EXPECT_TRUE(third.saw(31));
    std::ifstream in(version_file());
    // Equal to the bytes saved before the space was added, so the file was replaced as a whole.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), document);
}

TEST_F(MojangInstall, RecordedFailuresWinOverTheBaseResult) {
    settings.game_version = MojangVersion::Name{"1.20.1"};
    settings.lwjgl_override = "2.9.4";
    Recorder recorder;
    auto got = settings.install(recorder);
    ASSERT_FALSE(got);
    auto* lwjgl = got.error().get_if<MojangError::LwjglFixNotFound>();
    ASSERT_NE(lwjgl, nullptr) << got.error().debug();

    // The override goes first, or its recorded error could be returned in place of the download
    // failure tested next.
    settings.lwjgl_override.reset();
    settings.meta_base_url = Vendor::get().server.url("/nowhere");
    auto unreachable = settings.install(recorder);
    ASSERT_FALSE(unreachable);
    ASSERT_NE(unreachable.error().base(), nullptr);
    EXPECT_TRUE(unreachable.error().base()->is<base::BaseError::Download>());

    // The metadata address is still the unreachable one. As every version is now unfetched, the
    // result is VersionNotFound and not another Download error.
    settings.game_version = MojangVersion::Name{"0.0-nowhere"};
    settings.unfetched_versions.emplace_back(VersionPattern::All{});
    auto missing = settings.install(recorder);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().base()->is<base::BaseError::VersionNotFound>());
}

}  // namespace
}  // namespace windlass::moj
