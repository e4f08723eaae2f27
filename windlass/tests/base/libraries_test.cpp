/*
 * Tests the two stages that turn the libraries of a version hierarchy into files. Resolution
 * applies rules, picks native classifiers, removes duplicates and works out a path and a source
 * for each library. Installation then compares the result with a real directory, queues downloads
 * for missing or damaged files and sorts the paths into classpath and natives. A handler sees
 * events along the way and may change the list before files are checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/libraries.hpp"
#include "base/version_read.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;

// The second argument must be a complete JSON array, since it is pasted in as the value of
// libraries. A failed read is recorded and replaced by default metadata, so the test can go on.
HierarchyEntry version(std::string id, std::string_view libraries_json) {
    const std::string text =
        R"({"id":")" + id + R"(","libraries":)" + std::string(libraries_json) + "}";
    json::MemoryStream in(text);
    auto metadata = read_version_metadata(in);
    EXPECT_TRUE(metadata) << text;
    return HierarchyEntry{id, fs::path("versions") / id,
                          metadata ? std::move(*metadata) : VersionMetadata{}};
}

// Keeps the order of the libraries, so one comparison covers both which were chosen and how they
// are sorted.
std::vector<std::string> names(const std::vector<ResolvedLibrary>& libraries) {
    std::vector<std::string> out;
    for (const ResolvedLibrary& library : libraries)
        out.emplace_back(library.gav.as_str());
    return out;
}

// Well formed, but not the digest of the contents the tests write, so a digest comparison against
// it fails.
constexpr std::string_view kSha1 = "0123456789abcdef0123456789abcdef01234567";

// The version is replaced by a hyphen, while classifier and extension stay. Two versions of a
// library therefore collide, but a library and its natives do not.
TEST(Libraries, KeyIgnoresTheVersionOnly) {
    EXPECT_EQ(library_key(*maven::Gav::parse("a.b:c:1.0")), "a.b:c:-");
    EXPECT_EQ(library_key(*maven::Gav::parse("a.b:c:2.0:natives-windows@zip")),
              "a.b:c:-:natives-windows@zip");
}

// The first library with a given key wins, so the child's g:dup:2.0 hides the parent's 1.0. Rules
// are applied before that, which is why the refused g:denied:1 does not block g:denied:2. An empty
// rule list refuses a library, unlike in flatten_arguments, where it keeps the argument. Libraries
// with no natives for Windows, or with a classifier that makes no valid coordinate, are left out.
TEST(Libraries, ResolutionRulesNativesAndDeduplication) {
    const std::vector<HierarchyEntry> hierarchy = {
        version("child", R"([
            {"name":"g:dup:2.0"},
            {"name":"g:arch:1","natives":{"windows":"natives-windows-${arch}"},
             "downloads":{"classifiers":{"natives-windows-64":{"url":"http://h/arch.jar","size":3}}}},
            {"name":"g:twice:1","natives":{"windows":"natives-${arch}-${arch}"}},
            {"name":"g:osx:1","natives":{"osx":"natives-osx"}},
            {"name":"g:bad:1","natives":{"windows":"bad classifier"}},
            {"name":"g:denied:1","rules":[{"action":"allow","os":{"name":"osx"}}]},
            {"name":"g:denied:2"},
            {"name":"g:empty-rules:1","rules":[]},
            {"name":"g:both:1","downloads":{"artifact":{"path":"g/both.jar","url":"http://h/both.jar","sha1":")" +
                             std::string(kSha1) + R"("}}},
            {"name":"g:both:1","natives":{"windows":"natives-windows"},"url":"http://repo/base"},
            {"name":"g:empty-url:1","downloads":{"artifact":{"url":""}}}
        ])"),
        version("parent", R"([{"name":"g:dup:1.0"},{"name":"g:parent:1"}])"),
    };
    const auto resolved = resolve_libraries(hierarchy, {});
    EXPECT_EQ(names(resolved),
              (std::vector<std::string>{"g:dup:2.0", "g:arch:1:natives-windows-64", "g:denied:2",
                                        "g:both:1", "g:both:1:natives-windows", "g:empty-url:1",
                                        "g:parent:1"}));
    // The second "${arch}" stays and makes no coordinate. The classifier's download, the artifact's
    // path and size, the maven URL of a base URL without "/", and an empty URL that counts as none.
    EXPECT_TRUE(resolved[1].is_natives);
    EXPECT_EQ(resolved[1].remote->url, "http://h/arch.jar");
    EXPECT_EQ(resolved[3].relative_path, "g/both.jar");
    EXPECT_TRUE(resolved[3].remote->sha1);
    EXPECT_EQ(resolved[4].remote->url, "http://repo/base/g/both/1/both-1-natives-windows.jar");
    EXPECT_FALSE(resolved[4].relative_path);
    EXPECT_FALSE(resolved[5].remote);
    // With neither a URL nor a download entry there is no source, so installation depends on the
    // file being present already.
    EXPECT_FALSE(resolved[0].remote);
}

// Runs the installer against a temporary libraries directory. Files a test wants to be present
// must be written before run is called; afterwards the queued downloads can be read from batch_
// and the event numbers from handler_.
class LibraryFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        settings_ =
            BaseInstaller(fs::temp_directory_path() /
                          ("windlass-libs-" + std::to_string(seed()) + std::to_string(seed())));
        fs::create_directories(settings_.libraries_root);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(settings_.main_root, ignored);
    }
    void write(const fs::path& relative, const std::string& content) {
        fs::create_directories((settings_.libraries_root / relative).parent_path());
        std::ofstream(settings_.libraries_root / relative, std::ios::binary) << content;
    }
    // Neither the batch nor the recorded events are reset here, so a second run in the same test
    // starts with what the first one left.
    std::expected<LibraryFiles, BaseError> run(std::string_view libraries_json) {
        hierarchy_ = {version("v", libraries_json)};
        return install_libraries(hierarchy_, {}, settings_, handler_, batch_);
    }

    struct Recorder : InstallHandler {
        std::vector<std::size_t> events;
        bool drop_all = false;
        void on_event(const InstallEvent& event) override {
            events.push_back(event.number());
            // The event is const but carries a pointer to the library list, so clearing it changes
            // the list the installer goes on with.
            if (auto* filtering = event.get_if<InstallEvent::LibrariesFiltering>()) {
                if (drop_all) filtering->libraries.clear();
            }
        }
    };

    BaseInstaller settings_;
    Recorder handler_;
    download::Batch batch_;
    std::vector<HierarchyEntry> hierarchy_;
};

TEST_F(LibraryFilesTest, QueuesMissingAndDamagedFilesAndSortsThem) {
    // Contents are chosen by length: ok has the 3 bytes declared below, wrong has 4 instead of 3,
    // and the native file has its 2. The plain file has no declared size.
    write("g/ok/1/ok-1.jar", "abc");
    write("g/wrong/1/wrong-1.jar", "abcd");
    write("local/plain.jar", "x");
    write("g/nat/1/nat-1-natives-windows.jar", "nn");
    auto files = run(R"([
        {"name":"g:ok:1","downloads":{"artifact":{"url":"http://h/ok","size":3}}},
        {"name":"g:wrong:1","downloads":{"artifact":{"url":"http://h/wrong","size":3,"sha1":")" +
                     std::string(kSha1) + R"("}}},
        {"name":"g:new:1","downloads":{"artifact":{"path":"custom\\new.jar","url":"http://h/new"}}},
        {"name":"g:local:1","downloads":{"artifact":{"path":"local/plain.jar","url":""}}},
        {"name":"g:nat:1","natives":{"windows":"natives-windows"},
         "downloads":{"classifiers":{"natives-windows":{"url":"http://h/nat","size":2}}}}
    ])");
    ASSERT_TRUE(files) << files.error().display();
    const fs::path& root = settings_.libraries_root;
    // Files still to be downloaded are listed as well, in the order of the libraries. The
    // backslash in custom\new.jar counts as a separator on every platform.
    EXPECT_EQ(files->classpath_files,
              (std::vector<fs::path>{root / "g/ok/1/ok-1.jar", root / "g/wrong/1/wrong-1.jar",
                                     root / "custom" / "new.jar", root / "local" / "plain.jar"}));
    EXPECT_EQ(files->native_files,
              (std::vector<fs::path>{root / "g/nat/1/nat-1-natives-windows.jar"}));
    // Only the file of the wrong size and the missing one are queued. The local file has no URL,
    // but being present is enough.
    ASSERT_EQ(batch_.len(), 2u);
    EXPECT_EQ(batch_.entries()[0].core.url, "http://h/wrong");
    // The digest goes with the download whatever the flag.
    EXPECT_TRUE(batch_.entries()[0].expected_sha1);
    EXPECT_EQ(batch_.entries()[0].expected_size, 3u);
    EXPECT_EQ(batch_.entries()[1].core.file, root / "custom" / "new.jar");
    EXPECT_EQ(handler_.events, (std::vector<std::size_t>{9, 10, 11, 12, 13}));
}

// With the flag off, a present file is judged by its size: 3 bytes match, so the differing digest
// goes unnoticed and nothing is queued. With the flag on, the same file is queued again.
TEST_F(LibraryFilesTest, DigestsOfPresentFilesOnlyWithTheFlag) {
    write("g/a/1/a-1.jar", "abc");
    const std::string json =
        R"([{"name":"g:a:1","downloads":{"artifact":{"url":"http://h/a","size":3,"sha1":")" +
        std::string(kSha1) + R"("}}}])";
    ASSERT_TRUE(run(json));
    EXPECT_EQ(batch_.len(), 0u);
    settings_.check_library_digests = true;
    ASSERT_TRUE(run(json));
    EXPECT_EQ(batch_.len(), 1u);
}

TEST_F(LibraryFilesTest, Failures) {
    auto missing = run(R"([{"name":"g:nothing:1"}])");
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().is<BaseError::LibraryNotFound>());
    EXPECT_EQ(missing.error().display(), "library not found: g:nothing:1");
    // An empty file is enough, because no size or digest is declared to compare it with.
    write("g/nothing/1/nothing-1.jar", "");
    EXPECT_TRUE(run(R"([{"name":"g:nothing:1"}])"));

    // The second path leaves the root only once its parts are resolved: a and the first .. cancel
    // out, leaving ../up.jar. The drive path is refused on POSIX too, where it would otherwise be
    // an ordinary relative name.
    for (std::string_view path : {"../up.jar", "a/../../up.jar", "/abs.jar", "C:/x.jar"}) {
        auto unsafe = run(R"([{"name":"g:x:1","downloads":{"artifact":{"path":")" +
                          std::string(path) + R"(","url":"http://h/x"}}}])");
        ASSERT_FALSE(unsafe) << path;
        EXPECT_NE(
            unsafe.error().display().find("path is not relative or contains unsafe components"),
            std::string::npos);
    }
}

// This library has no file and no source and would fail as in the test above. Success therefore
// shows that the handler's change takes effect before files are looked for.
TEST_F(LibraryFilesTest, HandlerMayDropEveryLibrary) {
    handler_.drop_all = true;
    auto files = run(R"([{"name":"g:nothing:1"}])");
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->classpath_files.empty());
}

}  // namespace
}  // namespace windlass::base
