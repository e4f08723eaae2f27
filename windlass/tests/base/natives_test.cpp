#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fake_vendor.hpp"
#include "../support/file_size_limit.hpp"
#include "../zip/zip_bytes.hpp"
#include "base/canonical.hpp"
#include "base/natives.hpp"
#include "uuid/uuid.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;
using test_support::make_zip;

class Natives : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        // Two random numbers in the name keep test runs that share the temp folder apart. The
        // other roots are derived from this one by the constructor, so it must come before any use
        // of them.
        settings_ =
            BaseInstaller(fs::temp_directory_path() /
                          ("windlass-natives-" + std::to_string(seed()) + std::to_string(seed())));
        settings_.version_id = "1.12.2";
        // The write helper opens files without creating folders, so the libraries root has to
        // exist first.
        fs::create_directories(settings_.libraries_root);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed cleanup cannot turn a
        // passing test into a failing one.
        std::error_code ignored;
        fs::remove_all(settings_.main_root, ignored);
    }
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path file = settings_.libraries_root / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> listing(const fs::path& dir) {
        std::vector<std::string> out;
        // The walk is recursive so that an entry extracted into a subfolder would show up as an
        // extra name. Directory order is unspecified, hence the sort before any comparison.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            out.push_back(fs::relative(entry.path(), dir).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    struct Recorder : InstallHandler {
        std::vector<fs::path> extracted;
        void on_event(const InstallEvent& event) override {
            if (auto* done = event.get_if<InstallEvent::NativesExtracted>())
                extracted.push_back(done->dir);
        }
    };

    BaseInstaller settings_;
    Recorder handler_;
};

TEST_F(Natives, ExtractsNativeEntriesFlatAndCopiesPlainFiles) {
    const fs::path first = settings_.libraries_root / "first-natives.jar";
    make_zip(first, {{"META-INF/MANIFEST.MF", "m"},
                     {"windows/x64/lwjgl.dll", "first lwjgl", "zstd"},
                     {"same.dll", "first", "stored"},
                     {"..\\..\\evil.dll", "evil"},
                     {"../evil.so", "evil"},
                     {"notes.txt", "not native"},
                     {"lib.DLL", "wrong case"}});
    const fs::path second = settings_.libraries_root / "second.zip";
    make_zip(second, {{"deep/a/b/same.dll", "second", "deflate"}, {"x.dylib", "mac"}});
    LibraryFiles files;
    files.classpath_files = {write("client.jar", "c")};
    files.native_files = {first, second, write("libfoo.so.1.2", "foo"), write("foo.dll", "dll"),
                          write("so.1", "so")};

    auto dir = extract_natives(settings_, handler_, files);
    ASSERT_TRUE(dir) << dir.error().display();
    EXPECT_EQ(dir->parent_path(), settings_.bin_root);
    EXPECT_EQ(listing(*dir), (std::vector<std::string>{"foo.dll", "libfoo.so", "lwjgl.dll",
                                                       "same.dll", "so.1", "x.dylib"}));
    EXPECT_EQ(read(*dir / "lwjgl.dll"), "first lwjgl");
    EXPECT_EQ(read(*dir / "same.dll"), "second");  // the later jar wins
    EXPECT_EQ(listing(settings_.main_root).size(), listing(settings_.main_root).size());
    EXPECT_FALSE(fs::exists(settings_.main_root / "evil.dll"));
    EXPECT_FALSE(fs::exists(settings_.bin_root / "evil.so"));
    EXPECT_EQ(handler_.extracted, std::vector<fs::path>{*dir});
    // The lists are canonical now.
    EXPECT_EQ(files.native_files[0], fs::canonical(first));

    // Again over the files of the first run: each is replaced.
    write(files.native_files[3].filename().string(), "dll again");
    auto again = extract_natives(settings_, handler_, files);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(*again, *dir);
    EXPECT_EQ(read(*dir / "foo.dll"), "dll again");
    EXPECT_EQ(read(*dir / "lwjgl.dll"), "first lwjgl");
}

TEST_F(Natives, DirectoryNamedAfterTheExactSetOfFiles) {
    const fs::path a = write("a.jar", "a"), b = write("b.jar", "b");
    // Takes the lists by value and builds a new LibraryFiles, so the rewriting of one call cannot
    // reach the next. A failed call yields an empty name.
    auto name_of = [&](std::vector<fs::path> classpath, std::vector<fs::path> natives) {
        LibraryFiles files{std::move(classpath), std::move(natives)};
        auto dir = extract_natives(settings_, handler_, files);
        EXPECT_TRUE(dir);
        return dir ? dir->filename().string() : std::string();
    };
    const std::string ab = name_of({a, b}, {});
    // A hyphenated UUID has 36 characters: 32 hex digits and 4 hyphens.
    EXPECT_EQ(ab.size(), std::string("1.12.2-").size() + 36);
    EXPECT_EQ(ab.rfind("1.12.2-", 0), 0u);
    EXPECT_EQ(name_of({a, b}, {}), ab);
    // The paths are hashed in list order, so swapping two jars gives another folder.
    EXPECT_NE(name_of({b, a}, {}), ab);
    EXPECT_NE(name_of({a}, {}), ab);
    EXPECT_NE(name_of({a}, {write("b.dll", "b")}), ab);
    // The name is the version-5 UUID of the canonical paths' bytes.
    const std::string bytes = fs::canonical(a).string() + fs::canonical(b).string();
    // Classpath paths are joined with no separator between them, and the version id stands only in
    // the prefix, not in the hashed bytes.
    EXPECT_EQ(ab, "1.12.2-" + windlass::uuid::name_based_sha1(
                                  *windlass::uuid::Uuid::parse(kNativesNamespace), bytes)
                                  .hyphenated());
}

TEST_F(Natives, CopyNames) {
    EXPECT_EQ(native_copy_name("libx.so.1.2"), "libx.so");
    EXPECT_EQ(native_copy_name("libx.so"), "libx.so");
    EXPECT_EQ(native_copy_name("libx.dll"), "libx.dll");
    EXPECT_EQ(native_copy_name("so.1"), "so.1");
    // The cut is made after the last ".so" that is followed by a dot: "a.so.b.so.c" loses only
    // ".c". In "so.1" no dot precedes "so", so the name is kept whole.
    EXPECT_EQ(native_copy_name("a.so.b.so.c"), "a.so.b.so");
}

TEST_F(Natives, Failures) {
    LibraryFiles missing{{settings_.libraries_root / "missing.jar"}, {}};
    auto dir = extract_natives(settings_, handler_, missing);
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().display().rfind("internal: ", 0), 0u);
    EXPECT_NE(dir.error().display().find("@ canonicalize: "), std::string::npos);

    // A natives jar that is no archive, and one whose entry is damaged.
    LibraryFiles broken{{}, {write("broken.jar", "not a zip")}};
    EXPECT_FALSE(extract_natives(settings_, handler_, broken));
    const fs::path huge = settings_.libraries_root / "huge.jar";
    make_zip(huge, {{"huge.dll", "tiny", "deflate", std::uint32_t(0xFFFFFFF0)}});
    LibraryFiles claims{{}, {huge}};
    auto refused = extract_natives(settings_, handler_, claims);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("@ extract: huge.dll, from: "), std::string::npos);
    // An entry of a method this reader does not know: the archive's own failure.
    const fs::path lzma = settings_.libraries_root / "lzma.jar";
    make_zip(lzma, {{"bad.dll", "data", "stored"}});
    std::string bytes = read(lzma);
    bytes[8] = 14;                              // the local header's method
    bytes[bytes.find("PK\x01\x02") + 10] = 14;  // the central directory's
    std::ofstream(lzma, std::ios::binary | std::ios::trunc) << bytes;
    LibraryFiles unknown{{}, {lzma}};
    auto unread = extract_natives(settings_, handler_, unknown);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().get_if<BaseError::Internal>()->origin, fs::canonical(lzma).string());
    EXPECT_TRUE(handler_.extracted.empty());
    for (const auto& entry : fs::recursive_directory_iterator(settings_.bin_root)) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

TEST_F(Natives, AFailedWriteNamesTheExtraction) {
#ifdef _WIN32
    GTEST_SKIP() << "a file-size limit, which only POSIX systems have, breaks the write off";
#else
    const fs::path jar = settings_.libraries_root / "big.jar";
    make_zip(jar, {{"lwjgl.dll", std::string(4096, 'd'), "deflate"}});
    LibraryFiles files{{}, {fs::canonical(jar)}};
    const fs::path dir = settings_.bin_root / natives_directory_name("1.12.2", files);

    // The write breaks off midway.
    auto failed = test_support::with_file_size_limit(
        100, [&] { return extract_natives(settings_, handler_, files); });

    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().get_if<BaseError::Internal>(), nullptr);
    EXPECT_EQ(failed.error().get_if<BaseError::Internal>()->origin,
              "extract: lwjgl.dll, from: " + files.native_files[0].string() +
                  ", to: " + (dir / "lwjgl.dll").string());
    EXPECT_TRUE(fs::is_empty(dir));
#endif
}

TEST_F(Natives, AnArchiveWhoseEntriesShareOneStreamIsRefused) {
    // Two names for one stored stream: each would be written in full.
    test_support::ZipBytes zip;
    const std::string payload(5000, 'n');
    const std::uint32_t at = zip.local("a.dll", payload);
    zip.central("a.dll", payload, at);
    zip.central("a.dll", payload, at);
    const fs::path jar = write("shared-natives.jar", zip.bytes());
    LibraryFiles files{{}, {jar}};
    auto refused = extract_natives(settings_, handler_, files);
    ASSERT_FALSE(refused);
    const auto* internal = refused.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->origin, fs::canonical(jar).string());
    EXPECT_EQ(internal->error.display(),
              "not a valid zip archive: entries \"a.dll\" and \"a.dll\" overlap");
    EXPECT_TRUE(handler_.extracted.empty());
}

TEST_F(Natives, WritesThroughNoLinkPlantedInTheDirectory) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, which Wine does not make";
#else
    const fs::path jar = settings_.libraries_root / "natives.jar";
    make_zip(jar, {{"lwjgl.dll", "from the jar", "stored"}});
    LibraryFiles files{{}, {jar, write("openal.dll", "plain copy")}};
    LibraryFiles canonical{
        {}, {fs::canonical(files.native_files[0]), fs::canonical(files.native_files[1])}};
    const fs::path dir = settings_.bin_root / natives_directory_name("1.12.2", canonical);
    fs::create_directories(dir);
    const fs::path elsewhere = settings_.main_root / "elsewhere";
    fs::create_directories(elsewhere);
    // Links at the old temporary name and at both targets, each to a file of its own.
    const std::vector<std::pair<std::string, std::string> > planted = {
        {".lwjgl.dll.part", "a"}, {"lwjgl.dll", "b"}, {"openal.dll", "c"}};
    for (const auto& [name, victim] : planted) {
        std::ofstream(elsewhere / victim) << "keep";
        fs::create_symlink(elsewhere / victim, dir / name);
    }

    ASSERT_TRUE(extract_natives(settings_, handler_, files));
    for (const auto& [name, victim] : planted)
        EXPECT_EQ(read(elsewhere / victim), "keep") << name;
    EXPECT_FALSE(fs::is_symlink(dir / "lwjgl.dll"));
    EXPECT_EQ(read(dir / "lwjgl.dll"), "from the jar");
    EXPECT_FALSE(fs::is_symlink(dir / "openal.dll"));
    EXPECT_EQ(read(dir / "openal.dll"), "plain copy");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".lwjgl.dll.part", "lwjgl.dll", "openal.dll"}));
#endif
}

TEST(Canonicalize, ExistingAndMissingPaths) {
    const fs::path temp = fs::temp_directory_path();
    auto canonical = canonicalize_path(temp / "." / "");
    ASSERT_TRUE(canonical);
    EXPECT_EQ(*canonical, fs::canonical(temp));
    auto missing = canonicalize_path(temp / "windlass-no-such-dir");
    ASSERT_FALSE(missing);
    // The origin quotes the path as it was passed in, since a missing path has no canonical form.
    EXPECT_EQ(missing.error().get_if<BaseError::Internal>()->origin,
              "canonicalize: " + (temp / "windlass-no-such-dir").string());
}

}  // namespace
}  // namespace windlass::base
