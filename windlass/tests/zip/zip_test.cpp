#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../support/fake_vendor.hpp"
#include "base/version_read.hpp"
#include "zip/archive.hpp"

namespace windlass::zip {
namespace {

namespace fs = std::filesystem;
using test_support::make_zip;
using test_support::ZipEntrySpec;

class Zip : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = fs::temp_directory_path() /
               ("windlass-zip-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every file below the folder, as "relative path" texts.
    std::vector<std::string> files_below(const fs::path& root) const {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file())
                out.push_back(fs::relative(entry.path(), root).generic_string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
    // Longer than one 8 KiB buffer, compressible and not a multiple of it.
    const std::string big_ = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "line " + std::to_string(i * 7919 % 1000) + "\n";
        return text;
    }();
};

TEST_F(Zip, ReadsEveryMethodInArchiveOrder) {
    make_zip(dir_ / "a.jar", {{"stored.txt", "plain", "stored"},
                              {"dir/deflated.txt", big_, "deflate"},
                              {"zstd.bin", big_, "zstd"},
                              {"empty.txt", "", "zstd"}});
    auto archive = Archive::open(dir_ / "a.jar");
    ASSERT_TRUE(archive) << archive.error().message;
    ASSERT_EQ(archive->entries().size(), 4u);
    EXPECT_EQ(archive->entries()[0].name, "stored.txt");
    EXPECT_EQ(archive->entries()[1].method, kMethodDeflate);
    EXPECT_EQ(archive->entries()[2].method, kMethodZstd);
    EXPECT_EQ(archive->entries()[2].size, big_.size());
    EXPECT_EQ(archive->find("zstd.bin"), 2u);
    EXPECT_EQ(archive->find("missing"), std::nullopt);

    EXPECT_EQ(archive->read_entry(0).value(), "plain");
    EXPECT_EQ(archive->read_entry(1).value(), big_);
    EXPECT_EQ(archive->read_entry(2).value(), big_);
    EXPECT_EQ(archive->read_entry(3).value(), "");
}

TEST_F(Zip, DocumentsReadStraightFromAnEntry) {
    const std::string document =
        R"({"id":"x","mainClass":"a.B","libraries":[],"type":"release","padding":")" +
        std::string(20000, 'p') + "\"}";
    make_zip(dir_ / "a.jar", {{"version.json", document, "zstd"}});
    auto archive = Archive::open(dir_ / "a.jar");
    ASSERT_TRUE(archive);
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader);
    auto metadata = base::read_version_metadata(*reader);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->main_class, "a.B");
}

TEST_F(Zip, DamagedEntriesFailTheirCheck) {
    // A zstd entry whose stored CRC is wrong, and one whose declared size is short.
    make_zip(dir_ / "a.jar", {{"crc.bin", big_, "zstd"},
                              {"short.bin", big_, "zstd", std::uint32_t(100)},
                              {"long.bin", "abc", "zstd", std::uint32_t(10)},
                              {"stored.bin", big_, "stored", std::uint32_t(10)}});
    // Flip the CRC of the first entry in the central directory.
    std::string bytes = read(dir_ / "a.jar");
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    bytes[central + 16] ^= 0x55;
    std::ofstream(dir_ / "a.jar", std::ios::binary | std::ios::trunc) << bytes;

    auto archive = Archive::open(dir_ / "a.jar");
    ASSERT_TRUE(archive);
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        auto content = archive->read_entry(i);
        ASSERT_FALSE(content) << archive->entries()[i].name;
        EXPECT_EQ(content.error().kind, ZipError::Kind::Corrupt) << content.error().message;
    }
    // A failed extraction leaves neither the target nor its temporary file.
    EXPECT_FALSE(archive->extract_to(0, dir_ / "out" / "crc.bin"));
    EXPECT_TRUE(files_below(dir_ / "out").empty());
}

TEST_F(Zip, EntriesOverTheCapAreRefused) {
    // One claims 4 GiB; one says 1 MiB and holds it, under a cap of 1000 bytes.
    make_zip(dir_ / "a.jar", {{"huge.dll", "small", "deflate", std::uint32_t(0xFFFFFFF0)},
                              {"real.bin", std::string(1 << 20, 'z'), "zstd"}});
    auto archive = Archive::open(dir_ / "a.jar");
    ASSERT_TRUE(archive);
    auto huge = archive->extract_to(0, dir_ / "out" / "huge.dll");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, ZipError::Kind::TooLarge);
    auto capped = archive->extract_to(1, dir_ / "out" / "real.bin", 1000);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().kind, ZipError::Kind::TooLarge);
    EXPECT_TRUE(files_below(dir_ / "out").empty());
}

TEST_F(Zip, UnsafeEntryNames) {
    struct Case {
        std::string_view name;
        bool safe;
    };
    const Case cases[] = {
        {"a/b/c.dll", true},
        {"a\\b\\c.dll", true},
        {"./a.txt", true},
        {"dir/", true},
        {"../evil.dll", false},
        {"..\\..\\evil.dll", false},
        {"a/../../evil", false},
        {"/etc/passwd", false},
        {"\\evil.dll", false},
        {"C:\\evil.dll", false},
        {"C:evil.dll", false},
        {"a/x:stream", false},
        {"CON", false},
        {"a/nul.txt", false},
        {"lpt1.dll", false},
        {"", false},
        {"\\\\srv\\share\\x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_safe_entry_name(c.name), c.safe) << c.name;
    }
    EXPECT_EQ(entry_leaf_name("a/b\\c.dll"), "c.dll");
    EXPECT_EQ(entry_leaf_name("c.dll"), "c.dll");
}

TEST_F(Zip, ExtractUnderKeepsEveryFileInsideItsRoot) {
    make_zip(dir_ / "a.jar", {{"..\\..\\evil.dll", "x"},
                              {"../up.txt", "x"},
                              {"C:\\evil.dll", "x"},
                              {"good/inner\\file.txt", "good", "zstd"},
                              {"good/", ""}});
    auto archive = Archive::open(dir_ / "a.jar");
    ASSERT_TRUE(archive);
    for (std::size_t i = 0; i < 3; ++i) {
        auto done = extract_under(*archive, i, dir_ / "out");
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind, ZipError::Kind::UnsafeName);
    }
    auto good = extract_under(*archive, 3, dir_ / "out");
    ASSERT_TRUE(good) << good.error().message;
    EXPECT_EQ(*good, dir_ / "out" / "good" / "inner" / "file.txt");
    EXPECT_EQ(read(*good), "good");
    EXPECT_FALSE(extract_under(*archive, 4, dir_ / "out"));  // a directory names no file
    EXPECT_EQ(files_below(dir_), (std::vector<std::string>{"a.jar", "out/good/inner/file.txt"}));
}

TEST_F(Zip, NotAnArchive) {
    std::ofstream(dir_ / "text.jar") << "not a zip";
    auto archive = Archive::open(dir_ / "text.jar");
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().kind, ZipError::Kind::Open);
    EXPECT_FALSE(Archive::open(dir_ / "missing.jar"));
}

}  // namespace
}  // namespace windlass::zip
