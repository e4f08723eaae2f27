// Whole loader installs against the loopback vendor and loader repositories.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../support/fake_forge.hpp"
#include "../support/test_env.hpp"
#include "base/error.hpp"
#include "forge/error.hpp"
#include "forge/loader_versions.hpp"
#include "forge/settings.hpp"

namespace windlass::forge {
namespace {

namespace fs = std::filesystem;
using base::InstallEvent;
using test_support::LoaderRepositoriesServer;

// Keeps what the tests ask about after an install: the event numbers in order, why the loader was
// installed, which processors ran, and the work folder. Each test uses a new one per install,
// because nothing here is reset.
class Recorder final : public base::InstallHandler {
  public:
    void on_event(const InstallEvent& event) override {
        // Event 29 is not recorded, so an empty `numbers` means no event other than that one.
        if (event.number() != 29) numbers.push_back(event.number());
        if (auto* start = event.get_if<InstallEvent::LoaderInstallStart>()) {
            reasons.push_back(start->reason);
            work_dir = start->work_dir;
        }
        if (auto* running = event.get_if<InstallEvent::LoaderProcessorRunning>()) {
            processors.emplace_back(running->jar.as_str());
        }
    }
    std::size_t count(std::size_t number) const {
        return static_cast<std::size_t>(std::count(numbers.begin(), numbers.end(), number));
    }
    // Tells an install that had work to do from one that found everything in place; repeated
    // installs are expected to leave this false.
    bool loader_ran() const { return count(41) > 0; }

    std::vector<std::size_t> numbers;
    std::vector<base::LoaderInstallReason> reasons;
    std::vector<std::string> processors;
    fs::path work_dir;
};

// Binary mode keeps the bytes as they are, so jars can be compared. A file that cannot be opened
// reads as an empty string, without an exception.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class LoaderInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test name keep runs side by side out of each other's folders.
        // Clearing the folder first removes what an aborted run with the same name may have left.
        root = fs::temp_directory_path() /
               ("windlass-loader-install-" + std::to_string(test_support::process_id()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Moves the user data folder under `root` as well, so that data stored there by a test
        // goes away with the rest.
        test_support::set_env("XDG_DATA_HOME", (root / "data").string());
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a file that cannot be deleted does
        // not turn into a test failure.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Builds settings that take every download from the loopback server and keep their files under
    // `root`. The empty version passed to the constructor is only a placeholder, replaced on the
    // next line.
    ForgeInstaller installer(LoaderKind kind, LoaderVersion version) {
        auto& repos = LoaderRepositoriesServer::get();
        ForgeInstaller out(kind, "");
        out.loader_version = std::move(version);
        // Assigned first, because it replaces the whole object: any address set on `out.mojang`
        // before this would be lost.
        out.mojang = moj::MojangInstaller(root / "game");
        out.mojang.meta_base_url = repos.server.url("");
        out.mojang.assets_base_url = repos.server.url("/objects/");
        out.mojang.libraries_base_url = repos.server.url("/libraries/");
        // A fixed Java, the one the test processors come with, so no runtime is looked up or
        // fetched.
        out.mojang.jvm_selection = base::JvmSelection::Fixed{test_support::processor_jars().java};
        out.mojang.set_offline_username("Steve");
        out.repositories = {repos.server.url("/forge"), repos.server.url("/neoforge")};
        // A known place for the work files: one test puts an installer there beforehand, and
        // another looks there for files that escaped.
        out.work_root = root / "work";
        out.processor_time_limit = std::chrono::minutes(3);
        return out;
    }
    // Names one exact build. The tests that pick the latest build call `installer` with `Stable`
    // or `Unstable` instead.
    ForgeInstaller forge(std::string version) {
        return installer(LoaderKind::Forge, LoaderVersion::Name{std::move(version)});
    }

    fs::path libraries() const { return root / "game" / "libraries"; }

    fs::path root;
};

constexpr std::string_view kForge = "1.20.1-47.4.23";
#ifdef _WIN32
// Why installs that run processors, and the launch, are left out under Wine.
constexpr const char* kNoJava =
    "runs the JDK: there is no Windows JDK here, and Linux's JDK started from a Windows "
    "process gets none of its handles, so it can be neither read nor waited for";
#endif
// Relative to the libraries folder. It is written by a processor and not downloaded, so it shows
// whether the processors did their work, and deleting it forces a repair.
const fs::path kSrg =
    "net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-srg.jar";

TEST_F(LoaderInstall, ForgeWithProcessorsThenASecondInstallThatRunsNothing) {
#ifdef _WIN32
    GTEST_SKIP() << kNoJava;
#endif
    auto settings = forge(std::string(kForge));
    Recorder first;
    auto spec = settings.install(first);
    ASSERT_TRUE(spec) << spec.error().display() << "\n" << spec.error().debug();
    EXPECT_EQ(first.reasons, std::vector{base::LoaderInstallReason::VersionAbsent});
    // The client's processors only, in profile order.
    EXPECT_EQ(
        first.processors,
        (std::vector<std::string>{
            "net.minecraftforge:installertools:1.4.1", "net.minecraftforge:installertools:1.4.1",
            "net.minecraftforge:installertools:1.4.1", "net.minecraftforge:jarsplitter:1.1.4",
            "net.minecraftforge:ForgeAutoRenamingTool:0.1.22:all",
            "net.minecraftforge:binarypatcher:1.1.1"}));
    // Each of these steps happens once per install, even the ones around the six processors.
    for (std::size_t n : {41, 42, 43, 44, 45, 46, 48})
        EXPECT_EQ(first.count(n), 1u) << n;
    // The install writes its outcome back into `settings`, so the later installs in this test
    // start from the version found here.
    EXPECT_EQ(settings.mojang.version_id, "forge-1.20.1-47.4.23");
    ASSERT_EQ(settings.mojang.unfetched_versions.size(), 1u);

    const fs::path version_file =
        root / "game" / "versions" / "forge-1.20.1-47.4.23" / "forge-1.20.1-47.4.23.json";
    EXPECT_NE(read_file(version_file).find(R"("id":"forge-1.20.1-47.4.23")"), std::string::npos);
    // The test tool writes content that depends on its argument, so this also shows that the right
    // processor made the file.
    EXPECT_EQ(read_file(libraries() / kSrg), test_support::written_content("--slim"));
    EXPECT_TRUE(fs::exists(
        libraries() / "net/minecraftforge/forge/1.20.1-47.4.23/forge-1.20.1-47.4.23-client.jar"));
    EXPECT_TRUE(fs::exists(first.work_dir / "data" / "client.lzma"));
    EXPECT_EQ(spec->main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_NE(std::find(spec->game_args.begin(), spec->game_args.end(), "forgeclient"),
              spec->game_args.end());

    auto& server = LoaderRepositoriesServer::get().server;
    const std::string installer_path =
        "/forge/net/minecraftforge/forge/1.20.1-47.4.23/forge-1.20.1-47.4.23-installer.jar";
    // The server is shared by all tests in the process, so the total says nothing by itself. The
    // later checks compare with this number to show that no further request was made.
    const long fetched = server.count(installer_path);
    Recorder second;
    auto again = settings.install(second);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_FALSE(second.loader_ran());
    EXPECT_EQ(second.count(47), 0u);
    EXPECT_EQ(server.count(installer_path), fetched);
    // Still one: installing again must not add the same version to the list a second time.
    EXPECT_EQ(settings.mojang.unfetched_versions.size(), 1u);
    EXPECT_EQ(again->game_args, spec->game_args);

    // A processed file removed: the installer runs again, reusing its checked jar.
    fs::remove(libraries() / kSrg);
    Recorder third;
    auto repaired = settings.install(third);
    ASSERT_TRUE(repaired) << repaired.error().display();
    // The version document is still there, so the reason is the missing jar and not an absent
    // version as in the first install.
    EXPECT_EQ(third.reasons, std::vector{base::LoaderInstallReason::SrgJarAbsent});
    EXPECT_TRUE(fs::exists(libraries() / kSrg));
    EXPECT_EQ(server.count(installer_path), fetched);
}

TEST_F(LoaderInstall, APlantedInstallerIsNotRunButFetchedAgain) {
    // The place where an installer fetched earlier would be kept for this version, so the install
    // finds this file and has to decide whether to reuse it.
    const fs::path planted = root / "work" / "forge-1.20.1-47.4.23" / "installer.jar";
    fs::create_directories(planted.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the install starts.
    std::ofstream(planted) << "not the installer";
    auto settings = forge(std::string(kForge));
    Recorder recorder;
    auto spec = settings.install(recorder);
#ifdef _WIN32
    // The processors cannot run here (no Windows JDK); the installer was fetched before.
    ASSERT_FALSE(spec);
#else
    ASSERT_TRUE(spec) << spec.error().display();
#endif
    const fs::path served =
        LoaderRepositoriesServer::get().folder /
        "forge/net/minecraftforge/forge/1.20.1-47.4.23/forge-1.20.1-47.4.23-installer.jar";
    // The same path now holds the server's bytes: the planted file was replaced, not just passed
    // over.
    EXPECT_EQ(read_file(planted), read_file(served));
}

TEST_F(LoaderInstall, ProcessorFailuresEndTheRunWithoutAVersionDocument) {
#ifndef _WIN32  // the processors need the JDK (kNoJava); the missing build does not
    {
        auto settings = forge("1.20.1-47.4.1");
        Recorder recorder;
        auto got = settings.install(recorder);
        ASSERT_FALSE(got);
        auto* corrupted = got.error().get_if<ForgeError::InstallerProcessorCorrupted>();
        ASSERT_NE(corrupted, nullptr) << got.error().debug();
        // The error names the processor at fault, so that a user can tell which step produced a
        // bad file.
        EXPECT_EQ(corrupted->name.as_str(), "net.minecraftforge:jarsplitter:1.1.4.1");
        // The version folder must be absent, or a later install would find a version and take the
        // half-finished loader for a complete one.
        EXPECT_FALSE(fs::exists(root / "game/versions/forge-1.20.1-47.4.1"));
        // Event 48 is recorded once in each successful install checked for it, so its absence
        // confirms that the run ended early.
        EXPECT_EQ(recorder.count(48), 0u);
    }
    {
        auto settings = forge("1.20.1-47.4.2");
        Recorder recorder;
        auto got = settings.install(recorder);
        ASSERT_FALSE(got);
        auto* failed = got.error().get_if<ForgeError::InstallerProcessorFailed>();
        ASSERT_NE(failed, nullptr) << got.error().debug();
        EXPECT_EQ(failed->output.exit_code, 1u);
        // The processor's error output is kept in full, line end included, beside its exit code.
        EXPECT_EQ(failed->output.err, "processor failed\n");
        EXPECT_FALSE(fs::exists(root / "game/versions/forge-1.20.1-47.4.2"));
    }
#endif
    {  // No such build in the repository.
        // A missing build is reported as such, with the version asked for, and not as a plain
        // download error. It fails before any processor is needed, so this part runs on Windows
        // too.
        auto settings = forge("1.20.1-47.4.99");
        Recorder recorder;
        auto got = settings.install(recorder);
        ASSERT_FALSE(got);
        auto* missing = got.error().get_if<ForgeError::InstallerNotFound>();
        ASSERT_NE(missing, nullptr) << got.error().debug();
        EXPECT_EQ(missing->version, "1.20.1-47.4.99");
    }
}

TEST_F(LoaderInstall, PathsThatLeaveTheirFoldersEndTheRun) {
    for (const char* version : {"1.20.1-47.4.3", "1.20.1-47.4.4"}) {
        auto settings = forge(version);
        Recorder recorder;
        auto got = settings.install(recorder);
        ASSERT_FALSE(got) << version;
        // The path check belongs to the base layer, so the loader error must wrap a base error.
        ASSERT_NE(got.error().base(), nullptr) << got.error().debug();
        EXPECT_TRUE(got.error().base()->is<base::BaseError::Internal>()) << got.error().debug();
        const auto texts = base::chain_texts(got.error());
        // The last text in the chain is the innermost cause; the outer ones only add context.
        EXPECT_NE(texts.back().find("path is not relative or contains unsafe components"),
                  std::string::npos)
            << texts.back();
        EXPECT_EQ(recorder.count(47), 0u) << version;
    }
    // These are the places an escaping path would reach: one level above the version's own work
    // folder, one above the libraries folder, and one above the game folder.
    EXPECT_FALSE(fs::exists(root / "work" / "escape.lzma"));
    EXPECT_FALSE(fs::exists(root / "game" / "escape.jar"));
    EXPECT_FALSE(fs::exists(root / "escape.jar"));
}

TEST_F(LoaderInstall, BrokenInstallers) {
    // Installs one broken build and passes its error to `is_expected`. A failed `ASSERT` returns
    // only from this lambda, so the remaining builds are still tried. They share `root`, so files
    // from one build are there for the next.
    auto check = [&](const char* version, auto is_expected) {
        auto settings = forge(version);
        Recorder recorder;
        auto got = settings.install(recorder);
        ASSERT_FALSE(got) << version;
        EXPECT_TRUE(is_expected(got.error())) << version << ": " << got.error().debug();
        EXPECT_EQ(recorder.count(48), 0u);
    };
    check("1.20.1-47.4.5",
          [](const ForgeError& e) { return e.is<ForgeError::InstallerProfileIncoherent>(); });
    // The game version was installed before the profile was read.
    EXPECT_TRUE(fs::exists(root / "game/versions/1.20.1/1.20.1.jar"));
    check("1.20.1-47.4.6",
          [](const ForgeError& e) { return e.is<ForgeError::InstallerProfileNotFound>(); });
    check("1.20.1-47.4.7",
          [](const ForgeError& e) { return e.is<ForgeError::InstallerVersionMetadataNotFound>(); });
    // Checks the field too: for this build the missing file is reported with an empty entry name.
    check("1.20.1-47.4.8", [](const ForgeError& e) {
        auto* missing = e.get_if<ForgeError::InstallerFileNotFound>();
        return missing != nullptr && missing->entry.empty();
    });
}

TEST_F(LoaderInstall, LegacyProfile) {
    auto settings = forge("1.7.10-10.13.4.1614-1.7.10");
    Recorder recorder;
    auto spec = settings.install(recorder);
    ASSERT_TRUE(spec) << spec.error().display() << "\n" << spec.error().debug();
    // An older profile has no processors to run: event 45, which the processor install records
    // once, does not occur, and the install still reaches 48. That is why this test also runs
    // without a Java.
    EXPECT_EQ(recorder.count(45), 0u);
    EXPECT_EQ(recorder.count(48), 1u);
    EXPECT_EQ(spec->main_class, "net.minecraft.launchwrapper.Launch");
    EXPECT_TRUE(fs::exists(libraries() / "net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/"
                                         "forge-1.7.10-10.13.4.1614-1.7.10.jar"));
    // Libraries without a URL came from the vendor's repository.
    EXPECT_TRUE(
        fs::exists(libraries() / "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"));
    Recorder second;
    ASSERT_TRUE(settings.install(second));
    // Repeating the install must find the legacy version complete even though it has no processed
    // files to look for.
    EXPECT_FALSE(second.loader_ran());
}

TEST_F(LoaderInstall, LatestVersionsFromTheMetadata) {
#ifndef _WIN32  // these installs run processors, which need the JDK (kNoJava)
    {           // Forge's metadata, with a byte-order mark and a namespaced element.
        // Only the game version is given, so the build number has to come from the repository's
        // metadata.
        auto settings = installer(LoaderKind::Forge, LoaderVersion::Stable{"1.20.1"});
        Recorder recorder;
        auto spec = settings.install(recorder);
        ASSERT_TRUE(spec) << spec.error().display();
        EXPECT_EQ(settings.mojang.version_id, "forge-1.20.1-47.4.23");
    }
    {  // NeoForge for 1.21.1: 21.1.77-beta is not stable, 76 is more than 9.
        // Builds must be compared as numbers: as text, "21.1.9" would sort after "21.1.76" and the
        // wrong build would be chosen.
        auto settings = installer(LoaderKind::NeoForge, LoaderVersion::Stable{"1.21.1"});
        Recorder recorder;
        auto spec = settings.install(recorder);
        ASSERT_TRUE(spec) << spec.error().display() << "\n" << spec.error().debug();
        EXPECT_EQ(settings.mojang.version_id, "neoforge-21.1.76");
        EXPECT_EQ(recorder.processors.size(), 2u);  // the server's one is passed over
        Recorder second;
        ASSERT_TRUE(settings.install(second));
        EXPECT_FALSE(second.loader_ran());
    }
    {  // The 1.20.1 builds come from the secondary metadata.
        // The primary list holds only 21.x builds. The secondary one has "1.20.1-47.1.3" and also
        // "47.1.82", which does not name the game version and must not be chosen despite its
        // higher number.
        auto settings = installer(LoaderKind::NeoForge, LoaderVersion::Stable{"1.20.1"});
        Recorder recorder;
        auto spec = settings.install(recorder);
        ASSERT_TRUE(spec) << spec.error().display() << "\n" << spec.error().debug();
        EXPECT_EQ(settings.mojang.version_id, "neoforge-1.20.1-47.1.3");
    }
#endif
    {
        // No listed build fits this game version, so the install ends before it needs a processor
        // and can run on Windows.
        auto settings = installer(LoaderKind::NeoForge, LoaderVersion::Unstable{"1.21.1-pre1"});
        Recorder recorder;
        auto got = settings.install(recorder);
        ASSERT_FALSE(got);
        auto* latest = got.error().get_if<ForgeError::LatestVersionNotFound>();
        ASSERT_NE(latest, nullptr);
        EXPECT_EQ(latest->game_version, "1.21.1-pre1");
        // The error repeats which kind of latest build was asked for, here an unstable one.
        EXPECT_FALSE(latest->stable);
    }
}

TEST_F(LoaderInstall, MetadataRequests) {
    auto& server = LoaderRepositoriesServer::get().server;
    const LoaderRepositories repos{server.url("/forge"), server.url("/neoforge")};
    auto forge = request_loader_versions(LoaderKind::Forge, repos);
    ASSERT_TRUE(forge) << forge.error().debug();
    // The byte-order mark is still in the text: the request hands the document over as received,
    // and reading the versions has to cope with the mark.
    EXPECT_TRUE(forge->primary.starts_with("\xEF\xBB\xBF"));
    // Forge has a single metadata document; only NeoForge has a second.
    EXPECT_FALSE(forge->secondary);
    auto neo = request_loader_versions(LoaderKind::NeoForge, repos);
    ASSERT_TRUE(neo) << neo.error().debug();
    EXPECT_TRUE(neo->neoforge);
    ASSERT_TRUE(neo->secondary);
    // Versions come back in document order and unfiltered; choosing among them is left to the
    // caller.
    EXPECT_EQ(metadata_versions(*neo->secondary),
              (std::vector<std::string_view>{"1.20.1-47.1.3", "47.1.82"}));
    // The broken tail ends the list; the namespaced element is not a version.
    EXPECT_EQ(metadata_versions(neo->primary),
              (std::vector<std::string_view>{"21.1.9", "21.1.76", "21.1.77-beta", "21.0.5"}));

    // A document that is not UTF-8 is refused, not read up to its bad byte.
    const LoaderRepositories not_utf8{server.url("/not-utf8/forge"),
                                      server.url("/not-utf8/neoforge")};
    for (LoaderKind kind : {LoaderKind::Forge, LoaderKind::NeoForge}) {
        auto refused = request_loader_versions(kind, not_utf8);
        EXPECT_FALSE(refused);
        // There is no error to look at when the request succeeded. Moving on, rather than ending
        // the test, lets the other loader be checked as well.
        if (refused) continue;
        ASSERT_NE(refused.error().base(), nullptr);
        auto* internal = refused.error().base()->get_if<base::BaseError::Internal>();
        ASSERT_NE(internal, nullptr) << refused.error().debug();
        EXPECT_EQ(internal->error.display(), "stream did not contain valid UTF-8");
        // The origin is the downloaded document itself, which must still be on disk so that it can
        // be inspected.
        EXPECT_TRUE(fs::is_regular_file(internal->origin)) << internal->origin;
    }
    // So the latest build is not one cut at that byte: the install ends before it starts.
    auto settings = installer(LoaderKind::Forge, LoaderVersion::Stable{"1.20.1"});
    settings.repositories = not_utf8;
    Recorder recorder;
    auto got = settings.install(recorder);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().display().find("stream did not contain valid UTF-8"), std::string::npos)
        << got.error().display();
    // The version is looked up before the install reports anything, so a bad document ends the run
    // without a recorded event.
    EXPECT_TRUE(recorder.numbers.empty());

    const LoaderRepositories nowhere{server.url("/nowhere"), server.url("/nowhere")};
    for (LoaderKind kind : {LoaderKind::Forge, LoaderKind::NeoForge}) {
        auto failed = request_loader_versions(kind, nowhere);
        ASSERT_FALSE(failed);
        ASSERT_NE(failed.error().base(), nullptr);
        auto* download = failed.error().base()->get_if<base::BaseError::Download>();
        ASSERT_NE(download, nullptr) << failed.error().debug();
        // NeoForge asks for both of its documents in one batch, and the error lists both, not just
        // the first that failed.
        EXPECT_EQ(download->batch.entries.size(), kind == LoaderKind::Forge ? 1u : 2u);
    }
}

// The Forge version started under the real JDK: its main class, the loader's class path
// and the module path with their placeholders filled.
TEST_F(LoaderInstall, LaunchesTheForgeVersionWithTheJdk) {
#ifdef _WIN32
    GTEST_SKIP() << kNoJava;
#endif
    auto settings = forge(std::string(kForge));
    Recorder recorder;
    auto spec = settings.install(recorder);
    ASSERT_TRUE(spec) << spec.error().display();
    for (const auto* list : {&spec->jvm_args, &spec->game_args}) {
        // A "${" left in an argument would be a placeholder that nobody filled in.
        for (const std::string& arg : *list)
            EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
    }
    const fs::path output = root / "game-output.txt";
    // A copy, so that replacing the Java path with the script leaves `spec` as it was for the
    // comparison further down.
    base::LaunchSpec launch = *spec;
    // Standard output to a file, through the shell.
    launch.jvm_file = root / "run.sh";
    {
        // The block closes the script before it is started; Linux refuses to execute a file that
        // is still open for writing. `"$@"` keeps each argument whole, and `exec` lets the exit
        // code of Java come through unchanged.
        std::ofstream script(launch.jvm_file);
        script << "#!/bin/sh\nexec '" << test_support::processor_jars().java.string()
               << "' \"$@\" > '" << output.string() << "' 2>&1\n";
    }
    fs::permissions(launch.jvm_file, fs::perms::owner_all);
    auto code = launch.spawn_and_wait();
    ASSERT_TRUE(code) << code.error().message();
    const std::string text = read_file(output);
    // Prints the program's own output on failure, as that is where a Java error would be
    // explained.
    ASSERT_EQ(*code, 0u) << text;
    std::stringstream lines(text);
    std::string line;
    std::vector<std::string> args;
    std::string classpath, modulepath, main;
    // The started program prints one labelled line for each thing it was given. The offsets are
    // the label lengths with the space, for example 10 for "classpath ".
    while (std::getline(lines, line)) {
        if (line.starts_with("main ")) main = line.substr(5);
        if (line.starts_with("arg ")) args.push_back(line.substr(4));
        if (line.starts_with("classpath ")) classpath = line.substr(10);
        if (line.starts_with("modulepath ")) modulepath = line.substr(11);
    }
    EXPECT_EQ(main, "cpw.mods.bootstraplauncher.BootstrapLauncher") << text;
    // The whole list is compared, so arguments must arrive in the same order and unsplit.
    EXPECT_EQ(args, spec->game_args);
    // Both paths are lists separated by colons, so they are joined and checked in one pass. An
    // empty part between two colons would fail as well, since it is no file.
    std::stringstream files(classpath + ":" + modulepath);
    std::string file;
    std::size_t count = 0;
    while (std::getline(files, file, ':')) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        ++count;
    }
    // Without this, a class path that lost most of its entries would still pass the loop above.
    EXPECT_GT(count, 30u);
    EXPECT_NE(modulepath.find("bootstraplauncher-1.1.2.jar"), std::string::npos) << modulepath;
}

}  // namespace
}  // namespace windlass::forge
