/*
 * Checks that write_json_file puts a complete document at its target, and that a failed write
 * leaves what was there before and no temporary file. Each test works below a random folder that
 * the fixture only names, so creating missing directories is part of what is tested. The expected
 * bytes come from serialising the same metadata into memory, and one test also parses the file
 * back. Failures are provoked by a sink with a byte budget, a plain file where a directory is
 * needed, and a directory where the document belongs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/check_file.hpp"
#include "base/version_read.hpp"
#include "base/version_write.hpp"
#include "json/stream.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;

// The library count sets the length of the serialised document, which lets a test choose one that
// stays within the write buffer or outgrows it.
VersionMetadata version_with(std::string id, std::size_t libraries) {
    VersionMetadata version;
    version.id = std::move(id);
    version.main_class = "net.minecraft.client.main.Main";
    for (std::size_t i = 0; i < libraries; ++i) {
        VersionLibrary library;
        library.name = *maven::Gav::parse("org.example:library-" + std::to_string(i) + ":1.0");
        version.libraries.push_back(std::move(library));
    }
    return version;
}

// EXPECT is used because gtest's ASSERT macros work only in functions returning void. After a
// failure the caller still gets whatever text the sink has taken.
std::string serialized(const VersionMetadata& version) {
    json::StringSink sink;
    EXPECT_TRUE(serialize_version_metadata(version, sink));
    return sink.take();
}

// Binary mode keeps Windows from translating line ends, so the bytes compare exactly. A file that
// cannot be opened reads as an empty string.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, and the tests compare with literal lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes `budget` bytes, then refuses every write.
class FailingSink final : public json::ByteSink {
  public:
    FailingSink(json::ByteSink& inner, std::size_t budget) : inner_(inner), budget_(budget) {}
    std::expected<void, std::string> write(std::string_view bytes) override {
        // A chunk is taken whole or refused whole. With a budget of 8192, a first chunk of 8192
        // bytes passes and leaves 0, after which every non-empty chunk is refused.
        if (bytes.size() > budget_) return std::unexpected(std::string("no space left"));
        budget_ -= bytes.size();
        return inner_.write(bytes);
    }

  private:
    json::ByteSink& inner_;
    std::size_t budget_;
};

class WriteJsonFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = fs::temp_directory_path() /
               ("windlass-write-" + std::to_string(seed()) + std::to_string(seed()));
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_F(WriteJsonFile, CreatesTheDirectoryChainAndWritesTheDocument) {
    const fs::path file = dir_ / "versions" / "1.20.1" / "1.20.1.json";
    const VersionMetadata version = version_with("1.20.1", 3);
    ASSERT_TRUE(write_json_file(file, version));
    EXPECT_EQ(read_text(file), serialized(version));

    auto opened = platform::File::open(file, platform::OpenMode::Read);
    ASSERT_TRUE(opened);
    json::FileStream stream(*opened);
    auto read = read_version_metadata(stream);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, version);
    // Nothing beside the document: the temporary file was renamed to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(WriteJsonFile, ReplacesALongerDocumentWhole) {
    const fs::path file = dir_ / "v.json";
    // 500 libraries first, then none: if the old file were overwritten in place without being cut,
    // its tail would remain and the comparison below would fail.
    ASSERT_TRUE(write_json_file(file, version_with("long", 500)));
    const VersionMetadata short_version = version_with("short", 0);
    ASSERT_TRUE(write_json_file(file, short_version));
    EXPECT_EQ(read_text(file), serialized(short_version));
}

TEST_F(WriteJsonFile, AFailedWriteLeavesThePreviousDocumentAndNoTemporaryFile) {
    const fs::path file = dir_ / "v.json";
    ASSERT_TRUE(write_json_file(file, version_with("old", 1)));
    const std::string old_text = read_text(file);

    struct Case {
        const char* what;
        std::size_t libraries;
        std::size_t budget;
    };
    const Case cases[] = {
        // Smaller than the buffer: the bytes are refused at the flush.
        {"refused at the flush", 2, 0},
        // Larger than the buffer: refused while the document is serialised, after the
        // first 8 KiB of it have already reached the file.
        {"refused in the middle", 2000, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The callback wraps the sink leading to the file, so FailingSink sees the buffered chunks
        // and not the serialiser's single small writes. Neither case replaces v.json, so both
        // start from the "old" document.
        auto written = detail::write_json_file(
            file, version_with("new", c.libraries),
            [&](json::ByteSink& inner) { return std::make_unique<FailingSink>(inner, c.budget); });
        ASSERT_FALSE(written);
        const auto* internal = written.error().get_if<BaseError::Internal>();
        ASSERT_NE(internal, nullptr);
        // The error names the final target and not the temporary file.
        EXPECT_EQ(internal->origin, platform::path_text(file));
        EXPECT_NE(internal->error.display().find("no space left"), std::string::npos);
        EXPECT_EQ(read_text(file), old_text);
        EXPECT_EQ(names_in(dir_), std::vector<std::string>{"v.json"});
    }
}

TEST_F(WriteJsonFile, ADirectoryThatCannotBeCreatedNamesTheParent) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "blocker") << "a file, not a directory";
    const fs::path file = dir_ / "blocker" / "sub" / "v.json";
    auto written = write_json_file(file, version_with("x", 0));
    ASSERT_FALSE(written);
    // The origin is the folder "blocker/sub", which could not be made, and not the document's own
    // path.
    EXPECT_EQ(written.error().get_if<BaseError::Internal>()->origin,
              platform::path_text(file.parent_path()));
}

TEST_F(WriteJsonFile, ATargetThatCannotBeReplacedKeepsNoTemporaryFile) {
    const fs::path file = dir_ / "v.json";
    fs::create_directories(file / "inside");  // a non-empty directory where the file goes
    auto written = write_json_file(file, version_with("x", 0));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().get_if<BaseError::Internal>()->origin, platform::path_text(file));
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    // "v.json" is the directory itself here, so the list shows that the temporary file was removed
    // after the replacement failed.
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"v.json"});
}

TEST_F(WriteJsonFile, WritesThroughNoLinkPlantedBesideOrAtTheTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, which Wine does not make";
#else
    fs::create_directories(dir_ / "elsewhere");
    const fs::path victim = dir_ / "elsewhere" / "victim.txt";
    const fs::path target_victim = dir_ / "elsewhere" / "target-victim.txt";
    std::ofstream(victim) << "keep";
    std::ofstream(target_victim) << "keep too";
    const fs::path file = dir_ / "versions" / "v.json";
    fs::create_directories(file.parent_path());
    // The name the temporary file once had, and the target itself.
    fs::create_symlink(victim, file.parent_path() / ".v.json.tmp");
    fs::create_symlink(target_victim, file);

    const VersionMetadata version = version_with("v", 2);
    ASSERT_TRUE(write_json_file(file, version));
    EXPECT_EQ(read_text(victim), "keep");
    EXPECT_EQ(read_text(target_victim), "keep too");
    // The link itself was replaced by a regular file; writing through it would have changed
    // target-victim.txt.
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(read_text(file), serialized(version));
    // The planted link survives, so the writer neither used that name for its temporary file nor
    // cleaned it up.
    EXPECT_TRUE(fs::is_symlink(file.parent_path() / ".v.json.tmp"));
    EXPECT_EQ(names_in(file.parent_path()), (std::vector<std::string>{".v.json.tmp", "v.json"}));
#endif
}

}  // namespace
}  // namespace windlass::base
