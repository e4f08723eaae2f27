/*
 * Opens, reads and extracts archives made afresh in a temporary folder for each test. Ordinary
 * ones come from make_zip, with a method chosen per entry; those with crossed offsets, false sizes
 * or Unicode Path fields are put together in memory by ZipBytes, saved with write() and then
 * opened. Entries that overlap or lie outside the data must already fail the opening, while
 * damaged content, exceeded caps and unsafe names show when an entry is read or extracted.
 * ZipError::Kind tells these failures apart, and after refused extractions the output folder is
 * searched for leftovers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../support/fake_vendor.hpp"
#include "base/version_read.hpp"
#include "zip/archive.hpp"
#include "zip_bytes.hpp"

namespace windlass::zip {
namespace {

namespace fs = std::filesystem;
using test_support::make_zip;
using test_support::ZipBytes;
using test_support::ZipEntrySpec;

// Archives go directly into dir_ and extracted files into its "out" folder, so a listing of "out"
// shows what extraction wrote and nothing else.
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
    // A file that cannot be opened gives an empty text, not an error, so a comparison with some
    // content also proves that the file exists.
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
        // Directory iteration has no fixed order; sorting lets tests compare the whole list.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Replaces a file of the same name, which lets a loop over cases reuse one. The stream is
    // closed before the path is returned, so the archive can be opened at once.
    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    fs::path dir_;
    // Longer than one 8 KiB buffer, compressible and not a multiple of it.
    const std::string big_ = [] {
        // 7919 and 1000 share no factor, so each run of 1000 lines holds every number from 0 to
        // 999 once, in scattered order. That makes 8890 bytes per 1000 lines and 44450 in all:
        // five buffers of 8192 and 3490 bytes over.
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
    // The size is that of the content once unpacked, not of the zstd stream.
    EXPECT_EQ(archive->entries()[2].size, big_.size());
    // find gives the index into entries(), the same one that read_entry takes.
    EXPECT_EQ(archive->find("zstd.bin"), 2u);
    EXPECT_EQ(archive->find("missing"), std::nullopt);

    EXPECT_EQ(archive->read_entry(0).value(), "plain");
    EXPECT_EQ(archive->read_entry(1).value(), big_);
    EXPECT_EQ(archive->read_entry(2).value(), big_);
    // A zstd entry without content reads as a success with no bytes.
    EXPECT_EQ(archive->read_entry(3).value(), "");
}

TEST_F(Zip, DocumentsReadStraightFromAnEntry) {
    // The padding makes the document longer than two 8 KiB buffers (16384 bytes), so the parser
    // has to go back to the entry for more.
    const std::string document =
        R"({"id":"x","mainClass":"a.B","libraries":[],"type":"release","padding":")" +
        std::string(20000, 'p') + "\"}";
    make_zip(dir_ / "a.jar", {{"version.json", document, "zstd"}});
    auto archive = Archive::open(dir_ / "a.jar");
    ASSERT_TRUE(archive);
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader);
    // The parser pulls its input from the entry's reader; no unpacked copy is made first, neither
    // in memory by the test nor on disk.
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
    // The first central record's signature. The search starts at the front of the file, so it
    // meets the first entry's record before the others.
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The CRC stands 16 bytes into a central record, after the signature (4) and six two-byte
    // fields: made by, needed, flags, method, time and date. XOR with a nonzero value is sure to
    // change the byte, whatever it was.
    bytes[central + 16] ^= 0x55;
    std::ofstream(dir_ / "a.jar", std::ios::binary | std::ios::trunc) << bytes;

    auto archive = Archive::open(dir_ / "a.jar");
    // The opening succeeds: these faults lie in the content and come to light only when it is
    // read.
    ASSERT_TRUE(archive);
    // Both directions of a false size must fail: short.bin declares 100 bytes and holds 44450,
    // long.bin declares 10 and holds 3. stored.bin shows the same for an entry without
    // compression.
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
    // No cap is passed, so the default applies. The entry holds only the five bytes of "small", so
    // TooLarge can come only from the declared size.
    auto huge = archive->extract_to(0, dir_ / "out" / "huge.dll");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, ZipError::Kind::TooLarge);
    // Here the declared size is true, 1048576 bytes, and the cap passed for this one call is what
    // refuses it.
    auto capped = archive->extract_to(1, dir_ / "out" / "real.bin", 1000);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().kind, ZipError::Kind::TooLarge);
    EXPECT_TRUE(files_below(dir_ / "out").empty());
}

TEST_F(Zip, RefusesArchivesWhoseEntriesShareBytesOrCannotBeRead) {
    const std::string payload(3000, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // the start of the error's text
    };
    std::vector<Case> cases;
    {
        // One stored stream under two names: extracting both writes it twice.
        ZipBytes zip;
        // Both central records below carry this one offset, so each is sound by itself and only
        // comparing them shows the fault.
        const std::uint32_t at = zip.local("a.dll", payload);
        zip.central("a.dll", payload, at);
        zip.central("a.dll", payload, at);
        cases.push_back({"one local header named twice", zip.bytes(),
                         "not a valid zip archive: entries \"a.dll\" and \"a.dll\" overlap"});
    }
    {
        // An entry whose data holds a whole second entry, header and all.
        ZipBytes inner;
        // Only a local header and data are written; inner's body then serves as the plain content
        // of outer.dll.
        inner.local("inner.dll", payload);
        ZipBytes zip;
        const std::uint32_t at = zip.local("outer.dll", inner.body());
        zip.central("outer.dll", inner.body(), at);
        // A local header has 30 fixed bytes and "outer.dll" has 9, so the data of outer.dll starts
        // at 0 + 30 + 9 = 39. That is where the inner header begins.
        zip.central("inner.dll", payload, at + 30 + 9);
        cases.push_back({"an entry inside another's data", zip.bytes(),
                         "not a valid zip archive: entries \"outer.dll\" and \"inner.dll\" "
                         "overlap"});
    }
    {
        // Declared sizes that run on into the next entry's header.
        ZipBytes zip;
        // a.dll claims 3040 bytes and holds 3000. The header of b.dll takes 30 + 5 = 35, so the
        // claimed stream swallows it and 5 bytes of its data. Both records of a.dll tell the same
        // lie, which leaves the overlap as the thing to find.
        const ZipBytes::Fields lie{payload.size() + 40, payload.size() + 40, std::nullopt};
        const std::uint32_t at = zip.local("a.dll", payload, lie);
        zip.central("a.dll", payload, at, lie);
        zip.entry("b.dll", payload);
        cases.push_back({"a stream running into the next entry", zip.bytes(),
                         "not a valid zip archive: entries \"a.dll\" and \"b.dll\" overlap"});
    }
    {
        // A central record pointing past the data, into the directory itself.
        ZipBytes zip;
        zip.entry("a.dll", payload);
        // The body is 30 + 5 + 3000 = 3035 bytes long, so the offset is 3025 and a 30-byte header
        // there would end 20 bytes into the directory. The offset also falls within the data of
        // a.dll, yet the message expected is the one about lying outside.
        zip.central("b.dll", payload, static_cast<std::uint32_t>(zip.body().size()) - 10);
        cases.push_back({"a header outside the data", zip.bytes(),
                         "not a valid zip archive: entry \"b.dll\" lies outside the data"});
    }
    {
        // 0xFFFFFFFF says "see the zip64 field", and there is none; libzip's own answer
        // would be "No such file".
        ZipBytes zip;
        const ZipBytes::Fields zip64{0xFFFFFFFF, 0xFFFFFFFF, std::nullopt};
        const std::uint32_t at = zip.local("a.dll", payload, zip64);
        // Local and central record agree, so no mismatch between them gives the entry away. Only
        // the common start of the message is expected.
        zip.central("a.dll", payload, at, zip64);
        cases.push_back({"a size of 0xFFFFFFFF without its zip64 field", zip.bytes(),
                         "not a valid zip archive"});
    }
    {
        // Two directories: libzip keeps the first, whose entries overlap, as the later one's
        // records do not match their local headers. The later one names apart bytes under
        // names and sizes like the first's but for its second record, which must not be
        // taken for the one libzip read. The name, CP437 in the header, is given in UTF-8 by
        // a Unicode Path field: one of version 1 whose CRC-32 is that of the raw name, and
        // only the first such field counts.
        const std::string raw = "caf\x82.dll";
        // 0x82 is "é" in CP437, and C3 A9 is the same letter in UTF-8.
        const std::string utf8 = "caf\xC3\xA9.dll";
        const ZipBytes::Fields unicode{.extra = ZipBytes::unicode_path(raw, utf8)};
        ZipBytes first;
        const std::uint32_t at = first.local(raw, payload, unicode);
        // The first directory never names x.dll and y.dll. Their local headers are there for the
        // later directory to point at.
        const std::uint32_t apart = first.local("x.dll", payload);
        const std::uint32_t apart_too = first.local("y.dll", payload);
        // Two records for one local header: this is the overlap that every case below must still
        // report.
        first.central(raw, payload, at, unicode);
        first.central(raw, payload, at, unicode);
        // The second record of the later directory, the one part that differs between the cases.
        struct Second {
            const char* what;
            std::string name;
            ZipBytes::Fields fields;
        };
        const Second seconds[] = {
            {"another name", "b.dll", {}},
            {"the raw name without its field", raw, {}},
            {"a field for another raw name", raw, {.extra = ZipBytes::unicode_path("b.dll", utf8)}},
            {"a field of another version", raw, {.extra = ZipBytes::unicode_path(raw, utf8, 2)}},
            {"a good field after a bad one",
             raw,
             {.extra = ZipBytes::unicode_path(raw, "other.dll", 1, 0) +
                       ZipBytes::unicode_path(raw, utf8)}},
            {"another size", raw, {.size = 10, .extra = unicode.extra}},
        };
        for (const Second& second : seconds) {
            // Gets central records only; the local headers they point at lie in the body of the
            // first archive.
            ZipBytes later;
            // The same name and size as in the first directory, but at the header of x.dll. With
            // the next record at y.dll, the later directory on its own shows no overlap, so a
            // check that trusted it would let the archive through.
            later.central(raw, payload, apart, unicode);
            later.central(second.name, payload, apart_too, second.fields);
            std::string bytes = first.bytes();
            // The size is taken before anything is appended, so the later records start right
            // behind the first archive's end record.
            bytes += later.directory(static_cast<std::uint32_t>(bytes.size()));
            // The names expected are those of the first directory, in UTF-8 as its field gives
            // them, whatever the later directory says.
            cases.push_back({second.what, bytes,
                             "not a valid zip archive: entries \"caf\xC3\xA9.dll\" and "
                             "\"caf\xC3\xA9.dll\" overlap"});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto archive = Archive::open(write("hostile.jar", c.bytes));
        EXPECT_FALSE(archive);
        // An archive that opened has no error to look at; the failure is already recorded, and the
        // other cases still run.
        if (archive) continue;
        EXPECT_EQ(archive.error().kind, ZipError::Kind::Open);
        // Compares only as much as the case gives, so the text may go on after it.
        EXPECT_EQ(archive.error().message.substr(0, c.message.size()), c.message)
            << archive.error().message;
    }

    // The same writer's well-formed archive opens and reads.
    ZipBytes good;
    // The control for the cases above: it shows that they are refused for their layout and not for
    // something the writer does in every archive.
    good.entry("a.dll", payload);
    good.entry("b.dll", "bee");
    auto archive = Archive::open(write("good.jar", good.bytes()));
    ASSERT_TRUE(archive) << archive.error().message;
    EXPECT_EQ(archive->read_entry(0).value(), payload);
    EXPECT_EQ(archive->read_entry(1).value(), "bee");
}

TEST_F(Zip, OneArchiveGivesNoMoreThanItsCapInAll) {
    // Three entries of 400 bytes make 1200, so a cap of 1000 has room for two of them and not for
    // the third.
    ZipBytes zip;
    for (const char* name : {"a.dll", "b.dll", "c.dll"})
        zip.entry(name, std::string(400, *name));
    const fs::path file = write("three.jar", zip.bytes());
    {
        // Declared sizes: the third entry is refused before it is read.
        auto archive = Archive::open(file, 1000);
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_TRUE(archive->extract_to(0, dir_ / "out" / "a.dll"));
        // Extracting and reading draw on the same count: 800 bytes are used after this call.
        EXPECT_TRUE(archive->read_entry(1));
        // 800 + 400 would pass 1000. The entry by itself is well below the cap, so the refusal
        // comes from the sum.
        auto third = archive->extract_to(2, dir_ / "out" / "c.dll");
        ASSERT_FALSE(third);
        EXPECT_EQ(third.error().kind, ZipError::Kind::TooLarge);
        EXPECT_EQ(third.error().message,
                  "entry \"c.dll\": the archive's entries give more than 1000 bytes in all");
        EXPECT_FALSE(fs::exists(dir_ / "out" / "c.dll"));
    }
    {
        // Readers opened side by side share the count as they read.
        auto archive = Archive::open(file, 1000);
        // Opened anew because the count belongs to the opened archive and starts again from
        // nothing.
        ASSERT_TRUE(archive);
        auto first = archive->open_entry(0);
        auto second = archive->open_entry(1);
        auto third = archive->open_entry(2);
        // All three open although together they hold more than the cap: readers are charged for
        // what they read, not for being opened.
        ASSERT_TRUE(first && second && third);
        char buffer[8192];
        // The buffer is larger than an entry, so one call gives all 400 bytes.
        EXPECT_EQ(first->read_bytes(buffer, sizeof buffer).value(), 400u);
        EXPECT_EQ(second->read_bytes(buffer, sizeof buffer).value(), 400u);
        auto over = third->read_bytes(buffer, sizeof buffer);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().kind, ZipError::Kind::TooLarge);
    }
    // The default cap is the archive's own constant.
    auto archive = Archive::open(file);
    ASSERT_TRUE(archive);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(archive->read_entry(i));
}

TEST_F(Zip, ExtractionWritesThroughNoLinkPlantedBesideOrAtTheTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, which Wine does not make";
#else
    make_zip(dir_ / "a.jar", {{"lwjgl.dll", "fresh", "stored"}});
    fs::create_directories(dir_ / "elsewhere");
    // Files outside the output folder that the links below lead to. Writing through a link would
    // replace their content.
    const fs::path victim = dir_ / "elsewhere" / "victim";
    const fs::path target_victim = dir_ / "elsewhere" / "target-victim";
    std::ofstream(victim) << "keep";
    std::ofstream(target_victim) << "keep too";
    const fs::path target = dir_ / "out" / "lwjgl.dll";
    // The name the temporary file once had, and the target itself.
    fs::create_symlink(victim, dir_ / "out" / ".lwjgl.dll.part");
    // The target's own name is taken by a link, so the extraction has to put a new file in its
    // place, not open what is there.
    fs::create_symlink(target_victim, target);

    auto archive = Archive::open(dir_ / "a.jar");
    ASSERT_TRUE(archive);
    // The links do not make the extraction fail; it succeeds without following them.
    ASSERT_TRUE(archive->extract_to(0, target));
    EXPECT_EQ(read(victim), "keep");
    EXPECT_EQ(read(target_victim), "keep too");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read(target), "fresh");
    // The planted link is neither used nor removed.
    EXPECT_TRUE(fs::is_symlink(dir_ / "out" / ".lwjgl.dll.part"));
    std::vector<std::string> names;
    // Lists the folder's entries themselves, links included, so a temporary file left behind would
    // show as a third name.
    for (const auto& entry : fs::directory_iterator(dir_ / "out"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".lwjgl.dll.part", "lwjgl.dll"}));
#endif
}

TEST_F(Zip, UnsafeEntryNames) {
    struct Case {
        std::string_view name;
        bool safe;
    };
    // Names are judged by Windows rules on every platform: both slashes separate, a colon marks a
    // drive or a stream, and device names count in any case and with an extension. A ".." that
    // climbs above the start is unsafe even after a folder, as in a/../../evil.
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
    // The last separator of either kind counts; splitting at "/" alone would leave "b\c.dll".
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
    // The first three entries each name a way out: parents by backslash, a parent by slash, and a
    // drive.
    for (std::size_t i = 0; i < 3; ++i) {
        auto done = extract_under(*archive, i, dir_ / "out");
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind, ZipError::Kind::UnsafeName);
    }
    auto good = extract_under(*archive, 3, dir_ / "out");
    ASSERT_TRUE(good) << good.error().message;
    // The backslash in good/inner\file.txt becomes a folder on Linux too, where it could be part
    // of a file name. The folders in between are made on the way.
    EXPECT_EQ(*good, dir_ / "out" / "good" / "inner" / "file.txt");
    EXPECT_EQ(read(*good), "good");
    EXPECT_FALSE(extract_under(*archive, 4, dir_ / "out"));  // a directory names no file
    // Lists dir_ and not just "out", because ../up.txt would have landed one level above it.
    EXPECT_EQ(files_below(dir_), (std::vector<std::string>{"a.jar", "out/good/inner/file.txt"}));
}

TEST_F(Zip, EntriesNamedByAUnicodePathField) {
    // Header names in CP437 (0x82 is "é") with Info-ZIP's Unicode Path field in both
    // headers. The entry's name is the field's when the field holds for the raw name (its
    // CRC-32) and is UTF-8, the raw name read as CP437 otherwise; extraction follows that.
    const std::string raw = "caf\x82.txt";
    const std::string cp437 = "caf\xC3\xA9.txt";
    // The same word written as "e" and a combining accent. Its bytes differ from those of the
    // CP437 reading, so the name found tells whether the field or the raw name was used.
    const std::string decomposed = "cafe\xCC\x81.txt";
    struct Case {
        const char* what;
        std::string raw;
        std::string field;
        std::string name;
        bool safe;
    };
    // In the third case the field holds the raw name itself, where a lone 0x82 is no valid UTF-8.
    // In the last the field is good and therefore counts, so safety has to be judged by its name
    // and not by the harmless raw one.
    const Case cases[] = {
        {"a field for the raw name", raw, ZipBytes::unicode_path(raw, decomposed), decomposed,
         true},
        {"a field for another raw name", raw, ZipBytes::unicode_path("cafe.txt", decomposed), cp437,
         true},
        {"a field whose name is not UTF-8", raw, ZipBytes::unicode_path(raw, raw), cp437, true},
        {"a field naming a way out", "up.txt", ZipBytes::unicode_path("up.txt", "../up.txt"),
         "../up.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBytes zip;
        const ZipBytes::Fields fields{.extra = c.field};
        // local() runs first, as an argument, and gives the offset that central() records; both
        // headers get the same field.
        zip.central(c.raw, "named", zip.local(c.raw, "named", fields), fields);
        // A second entry without a field, to show that the first one's name and field do not
        // disturb its neighbour.
        zip.entry("plain.txt", "plain");
        auto archive = Archive::open(write("named.jar", zip.bytes()));
        ASSERT_TRUE(archive) << archive.error().message;
        ASSERT_EQ(archive->entries().size(), 2u);
        EXPECT_EQ(archive->entries()[0].name, c.name);
        EXPECT_EQ(archive->find(c.name), 0u);
        EXPECT_EQ(archive->read_entry(0).value(), "named");
        EXPECT_EQ(archive->read_entry(1).value(), "plain");

        auto done = extract_under(*archive, 0, dir_ / "out");
        if (!c.safe) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().kind, ZipError::Kind::UnsafeName);
            continue;
        }
        ASSERT_TRUE(done) << done.error().message;
        // Built from UTF-8 text explicitly, since a path made from plain chars on Windows would be
        // read in the system's code page.
        EXPECT_EQ(*done, dir_ / "out" / fs::path(std::u8string(c.name.begin(), c.name.end())));
        EXPECT_EQ(read(*done), "named");
        // Removed so that the next case starts with an empty folder and the check after the loop
        // finds only what a refused case left.
        fs::remove(*done);
    }
    EXPECT_TRUE(files_below(dir_ / "out").empty());
}

TEST_F(Zip, NotAnArchive) {
    std::ofstream(dir_ / "text.jar") << "not a zip";
    auto archive = Archive::open(dir_ / "text.jar");
    ASSERT_FALSE(archive);
    // The file can be read but is no archive, so the kind is Open; the two cases below fail before
    // there is any content to judge and give Io.
    EXPECT_EQ(archive.error().kind, ZipError::Kind::Open);
    // A missing file is the system's error, and a folder is no file to read.
    auto missing = Archive::open(dir_ / "missing.jar");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ZipError::Kind::Io);
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
    auto folder = Archive::open(dir_ / "out");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, ZipError::Kind::Io);
}

}  // namespace
}  // namespace windlass::zip
