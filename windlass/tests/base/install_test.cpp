// Whole base installs against the loopback game vendor made from the vendor's real
// documents, and the sequence's own failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "../support/fake_vendor.hpp"
#include "../support/test_server.hpp"
#include "base/install.hpp"
#include "base/launch_args.hpp"
#include "digest/digest.hpp"
#include "java_stand_in.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;
using test_support::TestServer;
using Numbers = std::vector<std::size_t>;

// Opened in binary mode so that no line end is translated and contents compare byte for byte. A
// file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Missing parent folders are made first. An existing file is truncated and rewritten in place, so
// another hard link to the same file sees the new bytes too.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Two random numbers after the prefix keep the folders of parallel or repeated runs apart. The
// caller removes the folder.
fs::path temp_folder(std::string_view prefix) {
    std::random_device seed;
    fs::path dir = fs::temp_directory_path() /
                   (std::string(prefix) + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(dir);
    return dir;
}

// Every event by number; the last progress report's entry count of each download.
struct Recorder final : InstallHandler {
    Numbers numbers;
    std::vector<std::uint32_t> download_totals;
    // Copied into the event that announces the downloads (27). True makes the install end with
    // DownloadResourcesCancelled.
    bool abort = false;
    // Copied into the event for a missing version document, as a request to try opening it again.
    bool reopen = false;

    // The number is stored before the event is looked at, so `numbers` holds the full order of
    // events. The two flags are answers: they are written into the event, where the installer can
    // read them back.
    void on_event(const InstallEvent& event) override {
        numbers.push_back(event.number());
        if (auto* downloading = event.get_if<InstallEvent::ResourcesDownloading>()) {
            downloading->abort = abort;
        }
        if (auto* missing = event.get_if<InstallEvent::VersionMissing>()) missing->reopen = reopen;
        if (auto* progress = event.get_if<InstallEvent::TransferProgress>()) {
            // A report with no entry done yet marks the start of a batch, and its total is kept.
            // If several such reports come, each adds a total, which is why the test reads the
            // last one.
            if (progress->entries_done == 0) download_totals.push_back(progress->entries_total);
        }
    }
    // Without the progress reports.
    Numbers steps() const {
        // The progress reports, number 29, are dropped because a test cannot fix how many of them
        // a transfer sends. What remains can be compared with an exact list.
        Numbers out;
        for (std::size_t n : numbers)
            if (n != 29) out.push_back(n);
        return out;
    }
    // Looks through the unfiltered numbers, so it finds progress reports as well.
    bool saw(std::size_t number) const {
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    }
};

// One server and one vendor folder for every test of the program.
struct Vendor {
    // Declared before `folder`, and so built first. The constructor needs both: the vendor's
    // documents are made with the server's URL, then the finished folder is served.
    TestServer server;
    fs::path folder = temp_folder("windlass-vendor-");

    Vendor() {
        test_support::VendorOptions options;
        options.client_class = true;
        test_support::build_vendor(folder, server.url("/"), options);
        server.serve_folder(folder, true, false);
    }
    // The error_code form of remove_all reports a failed removal through its argument, so that
    // failure does not throw out of the destructor.
    ~Vendor() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Built on the first call and destroyed at program exit. All tests share this one folder, so
    // they copy from it and must leave its files unchanged.
    static Vendor& get() {
        static Vendor vendor;
        return vendor;
    }
};

// The test framework makes a new fixture object for each test, so changes to settings_ and files
// below root_ do not carry over to the next test. Several installs within one test do share both.
class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = temp_folder("windlass-install-");
        // The game lives in a subfolder, which leaves root_ free for a test's own files, such as a
        // Java executable or captured output, outside the installed tree.
        settings_ = BaseInstaller(root_ / "game");
        Vendor& vendor = Vendor::get();
        settings_.meta_base_url = vendor.server.url("");
        settings_.assets_base_url = vendor.server.url("/objects/");
        settings_.libraries_base_url = vendor.server.url("/libraries/");
        // By default the runtime comes from the vendor as well. Tests that bring their own Java
        // executable replace this with Fixed before they install.
        settings_.jvm_selection = JvmSelection::Mojang{};
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The vendor's document of the version, in place below versions_root.
    void add_version(const std::string& id) {
        // The id names both the folder and the file: "1.20.1" gives versions/1.20.1/1.20.1.json.
        // The same layout is used below versions_root.
        const fs::path from = Vendor::get().folder / "versions" / id / (id + ".json");
        fs::create_directories(settings_.versions_root / id);
        fs::copy_file(from, settings_.versions_root / id / (id + ".json"),
                      fs::copy_options::overwrite_existing);
    }
    // Puts a handwritten document where the installer looks for this id. A second call with the
    // same id replaces the first document, which the loop over parent ids relies on.
    void add_document(const std::string& id, const std::string& json) {
        write_file(settings_.versions_root / id / (id + ".json"), json);
    }
    // Only the version id changes here. Other settings and the files on disk stay as the previous
    // call left them, so a second install can find the results of the first.
    std::expected<LaunchSpec, BaseError> install(std::string id, Recorder& recorder) {
        settings_.version_id = std::move(id);
        return settings_.install(recorder);
    }

    fs::path root_;
    BaseInstaller settings_;
};

// Numbers of a full install of a version with logging and an asset index, the vendor's
// runtime, the asset index fetched on its own and a batch download.
const Numbers kFirstInstall = {0,  1,  2,  4,  6,  3,  7,  8,  9,  10, 11, 12,
                               13, 15, 16, 18, 19, 20, 21, 26, 27, 28, 30};
// The first list without 27 and 28, the events around the batch download. When nothing has to be
// fetched, the sequence goes straight from 26 to 30.
const Numbers kSecondInstall = {0,  1,  2,  4,  6,  3,  7,  8,  9,  10, 11,
                                12, 13, 15, 16, 18, 19, 20, 21, 26, 30};

// Each version runs as a test of its own with an empty root, so each one really begins with a
// first install.
class WholeInstall : public Install, public ::testing::WithParamInterface<const char*> {};

TEST_P(WholeInstall, InstallsThenDownloadsNothingThenOnlyWhatWasDamaged) {
    const std::string id = GetParam();
    add_version(id);

    Recorder first;
    auto spec = install(id, first);
    ASSERT_TRUE(spec) << spec.error().display();
    EXPECT_EQ(first.steps(), kFirstInstall);

    // The record: canonical paths, every file of the class path present, no base
    // placeholder left.
    EXPECT_EQ(spec->main_dir, fs::canonical(settings_.main_root));
    // The expected runtime folder depends on the version: java-runtime-gamma for 1.20.1 and
    // jre-legacy for the two older ones.
    EXPECT_EQ(spec->jvm_file, fs::canonical(settings_.jvm_root /
                                            (id == "1.20.1" ? "java-runtime-gamma" : "jre-legacy") /
                                            "bin" / "javaw.exe"));
    EXPECT_EQ(spec->main_class, "net.minecraft.client.main.Main");
    const auto cp = std::find(spec->jvm_args.begin(), spec->jvm_args.end(), "-cp");
    // These two must be ASSERTs: the element after "-cp" is dereferenced next, and that needs an
    // iterator short of the end.
    ASSERT_NE(cp, spec->jvm_args.end());
    ASSERT_NE(cp + 1, spec->jvm_args.end());
    std::stringstream classpath(*(cp + 1));
    std::string file;
    std::size_t count = 0;
    // The class path is separated by ";" on every platform here. After the loop `file` still holds
    // the last path, because a getline on a stream already at its end leaves the string alone:
    // "a;b" ends with "b". The damage step below depends on this.
    while (std::getline(classpath, file, ';')) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        ++count;
    }
    EXPECT_GT(count, 10u);
    for (const std::string& arg : spec->jvm_args)
        EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
    // Game arguments may still hold placeholders for the user, such as the player name, so only
    // the names the base has to fill are checked. The JVM arguments above must have none at all.
    for (std::string_view name : {"${version_name}", "${game_directory}", "${assets_root}",
                                  "${assets_index_name}", "${version_type}", "${game_assets}"}) {
        for (const std::string& arg : spec->game_args) {
            if (name == "${game_assets}" && id == "1.20.1") continue;  // neither virtual nor mapped
            EXPECT_EQ(arg.find(name), std::string::npos) << arg;
        }
    }
    EXPECT_TRUE(std::ranges::any_of(spec->jvm_args, [](const std::string& arg) {
        return arg.starts_with("-Dlog4j.configurationFile=") && arg.ends_with(".xml");
    }));

    // The layouts of the old indexes, and the runtime's links.
    if (id == "1.7.10") {
        // is_empty throws when the folder does not exist, so this fails for a missing layout as
        // well as for an empty one.
        EXPECT_FALSE(fs::is_empty(settings_.assets_root / "virtual" / "1.7.10"));
    }
    if (id == "1.12.2") {
        EXPECT_FALSE(fs::is_empty(settings_.main_root / "resources"));
    }
    if (id == "1.20.1") {
        EXPECT_FALSE(fs::exists(settings_.assets_root / "virtual"));
        EXPECT_EQ(read_file(settings_.jvm_root / "java-runtime-gamma" / "bin" / "server.dll"),
                  read_file(settings_.jvm_root / "java-runtime-gamma" / "lib" / "modules"));
    }
    // Natives of the old versions: entries of every method, flat.
    if (id != "1.20.1") {
        // Counted recursively from bin_root, so the test needs no knowledge of the folder names
        // below it.
        std::size_t natives = 0;
        for (const auto& entry : fs::recursive_directory_iterator(settings_.bin_root)) {
            if (entry.is_regular_file()) ++natives;
        }
        EXPECT_GT(natives, 3u);
    }

    // Again: nothing to download.
    Recorder second;
    auto again = install(id, second);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(second.steps(), kSecondInstall);
    // A repeated install must also give the same arguments in the same order, not merely skip the
    // downloads.
    EXPECT_EQ(again->jvm_args, spec->jvm_args);
    EXPECT_EQ(again->game_args, spec->game_args);

    // A library (the first class-path file; the client jar for the old versions) and an
    // asset object of the right size but the wrong content: found and
    // fetched again only with the digest flags.
    std::stringstream paths(*(cp + 1));
    std::string some_library;
    std::getline(paths, some_library, ';');
    // The client jar comes last in the class path of 1.20.1 but first for the older versions.
    // Taking the first path in one case and the last in the other therefore hits a library each
    // time.
    const fs::path damaged_library = id == "1.20.1" ? fs::path(some_library) : fs::path(file);
    std::string bytes = read_file(damaged_library);
    // Flipping one bit changes the content but not the length, for example 0x41 becomes 0x61. A
    // check of the size alone cannot notice it.
    bytes[bytes.size() / 2] ^= 0x20;
    write_file(damaged_library, bytes);
    fs::path damaged_object;
    // The order of the iteration is unspecified, but any object will do, so the first regular file
    // is taken.
    for (const auto& entry : fs::recursive_directory_iterator(settings_.assets_root / "objects")) {
        if (entry.is_regular_file()) {
            damaged_object = entry.path();
            break;
        }
    }
    std::string object = read_file(damaged_object);
    object[0] ^= 0x20;
    fs::remove(damaged_object);  // a hard link of the virtual layout keeps the old bytes
    write_file(damaged_object, object);

    Recorder unchecked;
    ASSERT_TRUE(install(id, unchecked));
    // Event 27 comes only when there is something to download. Its absence shows that both damaged
    // files were accepted on their size.
    EXPECT_FALSE(unchecked.saw(27));

    settings_.check_library_digests = true;
    settings_.check_asset_digests = true;
    Recorder checked;
    auto repaired = install(id, checked);
    ASSERT_TRUE(repaired) << repaired.error().display();
    EXPECT_EQ(checked.steps(), kFirstInstall);
    // Exactly the damaged library and the damaged object are fetched. A higher total would mean
    // that intact files failed their digest check.
    EXPECT_EQ(checked.download_totals.back(), 2u);
    // `bytes` and `object` hold the damaged contents, so a difference shows that the files on disk
    // were replaced.
    EXPECT_NE(read_file(damaged_library), bytes);
    EXPECT_NE(read_file(damaged_object), object);
}

INSTANTIATE_TEST_SUITE_P(Versions, WholeInstall, ::testing::Values("1.20.1", "1.12.2", "1.7.10"));

// The Mojang layer's placeholders, filled as it would; no placeholder is left then.
void fill_user_placeholders(LaunchSpec& spec) {
    // The callback gets the bare name and returns its value, so "${auth_uuid}" becomes
    // "value-of-auth_uuid". For an unknown name it returns nullopt, and the check below then
    // catches a placeholder that is left.
    replace_arguments(spec.game_args, [](std::string_view name) -> std::optional<std::string> {
        for (std::string_view known :
             {"auth_player_name", "auth_uuid", "auth_access_token", "clientid", "auth_xuid",
              "user_type", "resolution_width", "resolution_height", "quickPlayPath",
              "quickPlaySingleplayer", "quickPlayMultiplayer", "quickPlayRealms"}) {
            if (name == known) return "value-of-" + std::string(name);
        }
        return std::nullopt;
    });
    // Both lists are checked although only the game arguments were filled: the JVM arguments have
    // to be complete after the install itself.
    for (const auto* list : {&spec.jvm_args, &spec.game_args}) {
        for (const std::string& arg : *list)
            EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
    }
}

#ifdef _WIN32
// Under Wine, where the JDK cannot run, a stand-in records what the installed game's launch
// hands it (java_stand_in.hpp): every argument whole, the class path's files all there.
TEST_F(Install, TheLaunchHandsTheStandInEveryArgument) {
    add_version("1.20.1");
    const fs::path java = test::write_java_stand_in(root_ / "java" / "bin" / "javaw.exe", {});
    settings_.jvm_selection = JvmSelection::Fixed{java};
    Recorder recorder;
    auto spec = install("1.20.1", recorder);
    ASSERT_TRUE(spec) << spec.error().display();
    fill_user_placeholders(*spec);

    auto code = spec->spawn_and_wait();
    ASSERT_TRUE(code) << code.error().message();
    EXPECT_EQ(*code, 0u);
    const std::string recorded = read_file(spec->main_dir / "args.bin");
    std::vector<std::string> args;
    // Each argument ends with a zero byte, so "a", zero, zero gives "a" and an empty argument.
    // Splitting this way keeps spaces, quotes and empty arguments distinct.
    for (std::size_t start = 0, end; (end = recorded.find('\0', start)) != std::string::npos;
         start = end + 1) {
        args.push_back(recorded.substr(start, end - start));
    }
    EXPECT_EQ(args, spec->arguments());
    const auto cp = std::find(args.begin(), args.end(), "-cp");
    ASSERT_NE(cp, args.end());
    ASSERT_NE(cp + 1, args.end());
    std::stringstream files(*(cp + 1));
    std::string file;
    std::size_t count = 0;
    while (std::getline(files, file, ';')) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        ++count;
    }
    EXPECT_GT(count, 10u);
}
#endif

// The launch: the real JDK behind a "javaw.exe" that turns the class path's ";" into ":".
TEST_F(Install, LaunchesTheGameWithTheJdk) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the game's stand-in under the JDK: there is no Windows JDK here, and "
                    "Linux's JDK started from a Windows process gets none of its handles";
#endif
    add_version("1.20.1");
    const fs::path bin = root_ / "java" / "bin";
    const fs::path output = root_ / "game-output.txt";
    // The loop runs over the original arguments while each pass removes the first and appends it,
    // changed or not, at the end. After the last pass the order is the original one again. With
    // "-cp a;b Main" the flag set by "-cp" makes the next argument "a:b", and "Main" is untouched.
    // The exec replaces the shell, so the exit code is that of java.
    write_file(bin / "javaw.exe",
               "#!/bin/sh\n"
               "cp_next=0\n"
               "for a in \"$@\"; do\n"
               "  shift\n"
               "  if [ $cp_next = 1 ]; then a=$(printf '%s' \"$a\" | tr ';' ':'); cp_next=0; fi\n"
               "  case \"$a\" in -cp|-classpath) cp_next=1;; esac\n"
               "  set -- \"$@\" \"$a\"\n"
               "done\n"
               "exec java \"$@\" > '" +
                   output.string() + "'\n");
    // The script is started directly as a program, so it needs the execute permission, which a
    // newly written file does not have.
    fs::permissions(bin / "javaw.exe", fs::perms::owner_all);
    settings_.jvm_selection = JvmSelection::Fixed{bin / "javaw.exe"};

    Recorder recorder;
    auto spec = install("1.20.1", recorder);
    ASSERT_TRUE(spec) << spec.error().display();
    EXPECT_EQ(spec->jvm_file, fs::canonical(bin / "javaw.exe"));
    fill_user_placeholders(*spec);

    auto code = spec->spawn_and_wait();
    ASSERT_TRUE(code) << code.error().message();
    EXPECT_EQ(*code, 0u);
    std::stringstream lines(read_file(output));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "main net.minecraft.client.main.Main");
    std::vector<std::string> args;
    std::string classpath;
    // The lines after the first carry a prefix that is cut off: 4 characters for "arg " and 10 for
    // "classpath ". Arguments are collected in the order they were printed.
    while (std::getline(lines, line)) {
        if (line.starts_with("arg ")) args.push_back(line.substr(4));
        if (line.starts_with("classpath ")) classpath = line.substr(10);
    }
    EXPECT_EQ(args, spec->game_args);
    std::stringstream files(classpath);
    std::string file;
    std::size_t count = 0;
    // Split at ":" here, unlike in the other tests, because the script has already translated the
    // separators.
    while (std::getline(files, file, ':')) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        ++count;
    }
    EXPECT_GT(count, 10u);
}

// A loader version on top of a vanilla one: the child's main class and arguments first,
// the parent's client download stored under the child's name, in the child's folder.
TEST_F(Install, ChildVersionsTakeTheirParentsClient) {
    // The parents' documents must be in versions_root too, since the loader documents refer to
    // them by id alone.
    add_version("1.20.1");
    add_version("1.12.2");
    add_document("loader", R"({"id":"loader","inheritsFrom":"1.20.1","mainClass":"x.Loader",
        "arguments":{"game":["--loader"],"jvm":["-Dloader=${version_name}"]}})");
    add_document("old-loader", R"({"id":"old-loader","inheritsFrom":"1.12.2"})");
    // Returns an empty string when "-cp" or its value is absent, so the expectations below fail
    // cleanly and the end iterator is not dereferenced.
    auto classpath_of = [](const LaunchSpec& spec) {
        auto cp = std::find(spec.jvm_args.begin(), spec.jvm_args.end(), "-cp");
        return cp == spec.jvm_args.end() || cp + 1 == spec.jvm_args.end() ? std::string()
                                                                          : *(cp + 1);
    };

    Recorder recorder;
    auto spec = install("loader", recorder);
    ASSERT_TRUE(spec) << spec.error().display();
    const fs::path jar = fs::canonical(settings_.versions_root / "loader" / "loader.jar");
    // The jar's place follows the parent: last for a child of 1.20.1, first for a child of 1.12.2
    // further down.
    EXPECT_TRUE(classpath_of(*spec).ends_with(";" + jar.string()));
    EXPECT_EQ(spec->main_class, "x.Loader");
    EXPECT_EQ(spec->game_args.front(), "--loader");
    // The placeholder in the child's argument takes the id of the child, not that of the parent it
    // inherits from.
    EXPECT_EQ(spec->jvm_args.front(), "-Dloader=loader");
    EXPECT_FALSE(fs::exists(settings_.versions_root / "1.20.1" / "1.20.1.jar"));

    Recorder old;
    auto legacy = install("old-loader", old);
    ASSERT_TRUE(legacy) << legacy.error().display();
    const fs::path old_jar =
        fs::canonical(settings_.versions_root / "old-loader" / "old-loader.jar");
    EXPECT_TRUE(classpath_of(*legacy).starts_with(old_jar.string() + ";"));
    // This child names no main class, so the one from its parent has to come through.
    EXPECT_EQ(legacy->main_class, "net.minecraft.client.main.Main");
}

// -- the sequence's own cases, on small documents ----------------------------------------

constexpr std::string_view kBareClient =
    R"("mainClass":"a.Main","downloads":{"client":{"url":"http://127.0.0.1:9/client.jar","size":1}})";

TEST_F(Install, VersionIdsMustBePlainNames) {
    Recorder empty;
    auto none = install("", empty);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "version not found: ");
    // A bad id is refused after event 1, before any event for a version document.
    EXPECT_EQ(empty.numbers, (Numbers{0, 1}));

    // Path separators, parent folders, drive prefixes and Windows device names. A device name
    // counts with an extension too, hence "nul.txt".
    for (std::string hostile : {"../x", "a/b", "C:x", "CON", "nul.txt", "..", "x:y"}) {
        Recorder recorder;
        auto result = install(hostile, recorder);
        ASSERT_FALSE(result) << hostile;
        EXPECT_EQ(result.error().display(), "version not found: " + hostile);
        EXPECT_FALSE(recorder.saw(4)) << hostile;  // nothing was opened
    }
    for (std::string parent : {"C:\\\\x", "CON", "../1.20.1", ""}) {
        add_document("child", R"({"id":"child","inheritsFrom":")" + parent + R"("})");
        Recorder recorder;
        auto result = install("child", recorder);
        ASSERT_FALSE(result) << parent;
        // The first parent passes through two levels of escaping: the C++ literal gives two
        // backslashes in the JSON, which the parser reads as one. The message shows the parsed
        // name, so that one is compared.
        const std::string named = parent == "C:\\\\x" ? "C:\\x" : parent;
        EXPECT_EQ(result.error().display(), "version not found: " + named);
        // One pair of 4 and 6 stands for the child's own document. There is no second 4, so the
        // refused parent was not opened.
        EXPECT_EQ(recorder.numbers, (Numbers{0, 1, 2, 4, 6}));
    }
}

TEST_F(Install, HierarchyLoopsAndMissingDocuments) {
    add_document("a", R"({"id":"a","inheritsFrom":"b"})");
    add_document("b", R"({"id":"b","inheritsFrom":"a"})");
    Recorder loop;
    auto looped = install("a", loop);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().display(), "hierarchy loop: a");
    // Each document read adds a 4 and a 6: first a, then b. The parent of b is a again, and the
    // loop is reported before a third read.
    EXPECT_EQ(loop.numbers, (Numbers{0, 1, 2, 4, 6, 4, 6}));

    Recorder missing;
    missing.reopen = true;  // without putting the file in place
    auto absent = install("nowhere", missing);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().display(), "version not found: nowhere");
    // The request to reopen does not hide the failure: with the file still absent the install ends
    // after a single 5.
    EXPECT_EQ(missing.numbers, (Numbers{0, 1, 2, 4, 5}));

    add_document("broken", R"({"id":"broken","libraries":7})");
    Recorder broken;
    auto parse = install("broken", broken);
    ASSERT_FALSE(parse);
    EXPECT_TRUE(parse.error().is<BaseError::Internal>());

#ifndef _WIN32  // a FIFO, which Windows does not make: never opened, so nothing blocks
    fs::create_directories(settings_.versions_root / "fifo");
    ASSERT_EQ(::mkfifo((settings_.versions_root / "fifo" / "fifo.json").c_str(), 0600), 0);
    Recorder fifo;
    auto blocked = install("fifo", fifo);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().is<BaseError::Internal>());
    EXPECT_NE(blocked.error().debug().find("not a regular file"), std::string::npos)
        << blocked.error().debug();
#endif
}

TEST_F(Install, ClientAndMainClassAndCancel) {
    const fs::path java = root_ / "javaw.exe";
    // An empty file is enough as Java, because these cases install without launching. Fixed also
    // keeps the vendor's runtime out of the sequence.
    write_file(java, "");
    settings_.jvm_selection = JvmSelection::Fixed{java};

    add_document("noclient", R"({"id":"noclient","mainClass":"a.Main"})");
    Recorder no_client;
    auto client = install("noclient", no_client);
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.error().is<BaseError::ClientNotFound>());

    add_document("nomain",
                 R"({"id":"nomain","downloads":{"client":{"url":"http://127.0.0.1:9/c.jar"}}})");
    Recorder no_main;
    auto main = install("nomain", no_main);
    ASSERT_FALSE(main);
    EXPECT_TRUE(main.error().is<BaseError::MainClassNotFound>());
    // The missing main class is reported after 26 but before 27, so nothing has been downloaded by
    // then.
    EXPECT_EQ(no_main.numbers.back(), 26u);

    add_document("cancel", "{\"id\":\"cancel\"," + std::string(kBareClient) + "}");
    Recorder cancel;
    cancel.abort = true;
    auto cancelled = install("cancel", cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is<BaseError::DownloadResourcesCancelled>());
    EXPECT_EQ(cancel.numbers.back(), 27u);
    // A cancelled install must leave no bin folder behind.
    EXPECT_FALSE(fs::exists(settings_.bin_root));

    // No client download, the file present: used as it is. No assets and no libraries:
    // the roots were never made, and the canonical paths fail.
    add_document("local", R"({"id":"local","mainClass":"a.Main"})");
    // The jar in place is what separates this case from "noclient", whose document is just as bare
    // but ends with ClientNotFound.
    write_file(settings_.versions_root / "local" / "local.jar", "jar");
    Recorder local;
    auto unmade = install("local", local);
    ASSERT_FALSE(unmade);
    EXPECT_NE(unmade.error().display().find("canonicalize: "), std::string::npos);
    // 14 and 17 stand where a full install has 15, 16, 18, 19 and 20. The list still ends with 30,
    // so the canonical paths are resolved after the last event.
    EXPECT_EQ(local.numbers,
              (Numbers{0, 1, 2, 4, 6, 3, 7, 8, 9, 10, 11, 12, 13, 14, 17, 21, 26, 30}));
    // With these two roots made, the same document and settings succeed, which shows that they
    // were the whole cause of the failure above.
    fs::create_directories(settings_.libraries_root);
    fs::create_directories(settings_.assets_root);
    Recorder made;
    auto spec = install("local", made);
    ASSERT_TRUE(spec) << spec.error().display();
    EXPECT_TRUE(spec->jvm_args.empty());
    EXPECT_TRUE(spec->game_args.empty());
}

TEST_F(Install, FailedDownloadsReportTheBatch) {
    add_document("gone", "{\"id\":\"gone\"," + std::string(kBareClient) + "}");
    const fs::path java = root_ / "javaw.exe";
    write_file(java, "");
    settings_.jvm_selection = JvmSelection::Fixed{java};
    Recorder recorder;
    auto result = install("gone", recorder);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().is<BaseError::Download>());
    // The client jar is the one entry of this batch, so its failure gives one error over one
    // entry.
    EXPECT_EQ(result.error().display(), "download: 1 errors over 1 entries");
    // 28 follows 27 only in a batch that succeeded, so it must not appear here.
    EXPECT_FALSE(recorder.saw(28));
}

TEST_F(Install, ExistingRuntimeLinksAreKept) {
    JvmRecord jvm;
    const fs::path dir = root_ / "runtime";
    write_file(dir / "lib" / "a", "a");
    write_file(dir / "bin" / "kept", "kept");
    // Each link has its own path and a target relative to its folder: from bin, "../lib/a" is
    // lib/a. The first path already exists as an ordinary file, the second does not.
    jvm.links =
        std::vector<JvmLink>{{dir / "bin" / "kept", "../lib/a"}, {dir / "bin" / "new", "../lib/a"}};
    // An existing file at a link's path is no error. It keeps its own content, and the links after
    // it are still made.
    ASSERT_TRUE(create_jvm_links(jvm));
    EXPECT_EQ(read_file(dir / "bin" / "kept"), "kept");
    EXPECT_EQ(read_file(dir / "bin" / "new"), "a");
    // A target that does not exist must fail, and the error's origin names the target as written
    // in the record together with the full path of the link.
    jvm.links = std::vector<JvmLink>{{dir / "bin" / "dangling", "../lib/missing"}};
    auto failed = create_jvm_links(jvm);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().get_if<BaseError::Internal>()->origin,
              "hard link: ../lib/missing, to: " + (dir / "bin" / "dangling").string());
}

}  // namespace
}  // namespace windlass::base
