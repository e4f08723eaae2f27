// Writing version documents: the exact compact form, round trips through the
// reader, where a refused write is reported, and the sinks written into.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/version_read.hpp"
#include "base/version_write.hpp"
#include "json/sink.hpp"
#include "json/stream.hpp"
#include "platform/file.hpp"

namespace windlass::base {
namespace {

// A document the reader refuses fails the test without stopping it: the caller goes on with a
// default-constructed VersionMetadata. The error text is only evaluated when the expectation
// fails, so a successful result is never asked for its error.
VersionMetadata read_text(std::string_view text) {
    json::MemoryStream stream(text);
    auto version = read_version_metadata(stream);
    EXPECT_TRUE(version) << text << "\n" << version.error().text();
    return version ? std::move(*version) : VersionMetadata{};
}

// The StringSink collects the whole document in memory, and take() hands the text over. A failed
// write is recorded as a test failure, yet whatever was collected is still returned.
std::string write_text(const VersionMetadata& version) {
    json::StringSink sink;
    auto written = serialize_version_metadata(version, sink);
    EXPECT_TRUE(written) << written.error().text();
    return sink.take();
}

// Read, written, read again: the same records.
void expect_round_trip(const VersionMetadata& version, std::string_view what) {
    std::string text = write_text(version);
    json::MemoryStream stream(text);
    auto again = read_version_metadata(stream);
    // ASSERT leaves only this helper, not the test that called it, so callers with several
    // documents go on to the next one. It has to come before the comparison, which dereferences
    // the result.
    ASSERT_TRUE(again) << what << "\n" << again.error().text() << "\n" << text;
    // The records are compared, not the texts, because the input may differ from the output in
    // spacing, member order or digest case and still mean the same document.
    EXPECT_EQ(*again, version) << what << "\n" << text;
}

// The same forty hex digits in both cases. Documents are read with the upper-case form and must
// come out in the lower-case one.
constexpr std::string_view kSha1Upper = "0A0B0C0D0E0F101112131415161718191A1B1C1D";
constexpr std::string_view kSha1 = "0a0b0c0d0e0f101112131415161718191a1b1c1d";

// Lets the documents write SHA where a full digest belongs. The search is case sensitive, so the
// member name "sha1" is left alone. It restarts from the beginning each time and still ends,
// because the inserted hex digits contain no S or H.
std::string with_sha1(std::string text) {
    for (std::size_t at; (at = text.find("SHA")) != std::string::npos;) {
        text.replace(at, 3, kSha1Upper);
    }
    return text;
}

TEST(VersionWrite, Goldens) {
    // Each row pairs a loosely written input with the exact bytes expected back. An empty root
    // "libraries" vanishes, while an empty "arguments" object stays as {}. A library leaves out
    // members it lacks, whereas a download entry spells them as null. "a:b:c@jar" loses its suffix
    // but "@zip" is kept. A time with +00:00 or no offset ends in Z, and +02:00 is preserved.
    struct Case {
        std::string read;
        std::string written;
    } cases[] = {
        {R"({"id": "x"})", R"({"id":"x"})"},
        {R"({"id": "x", "libraries": [], "downloads": {}, "logging": {}, "inheritsFrom": null})",
         R"({"id":"x"})"},
        {R"({"id": "x", "arguments": {"game": [], "jvm": []}})", R"({"id":"x","arguments":{}})"},
        {R"({"id": "x", "arguments": {"jvm": [{"value": "--width"}, {"value": ["--width"]},
            {"value": []}, "-X"]}})",
         R"({"id":"x","arguments":{"jvm":[{"value":"--width","rules":null},)"
         R"({"value":["--width"],"rules":null},{"value":[],"rules":null},"-X"]}})"},
        {R"({"id": "x", "arguments": {"game": [{"rules": [{"action": "allow"}], "value": "a"}]}})",
         R"({"id":"x","arguments":{"game":[{"value":"a","rules":[{"action":"allow",)"
         R"("os":{"name":null,"arch":null,"version":null},"features":{}}]}]}})"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c@jar", "rules": []}, {"name": "a:b:c:d@zip",
            "natives": {}, "url": "https://r/", "downloads": {"classifiers": {"n": {"url": "u"}}}}]})",
         R"({"id":"x","libraries":[{"name":"a:b:c","rules":[]},{"name":"a:b:c:d@zip",)"
         R"("downloads":{"classifiers":{"n":{"path":null,"url":"u","size":null,"sha1":null}}},)"
         R"("natives":{},"url":"https://r/"}]})"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {},
            "rules": [{"action": "disallow", "features": {"f": false},
                       "os": {"version": "^10\\.\\d+ $", "arch": "x86", "name": "osx"}}]}]})",
         R"({"id":"x","libraries":[{"name":"a:b:c","rules":[{"action":"disallow",)"
         R"("os":{"name":"osx","arch":"x86","version":"^10\\.\\d+ $"},"features":{"f":false}}]}]})"},
        {with_sha1(R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {"artifact":
            {"sha1": "SHA", "size": 7, "url": "u", "path": "a/b"}}}]})"),
         std::string(R"({"id":"x","libraries":[{"name":"a:b:c","downloads":{"artifact":)"
                     R"({"path":"a/b","url":"u","size":7,"sha1":")") +
             std::string(kSha1) + R"("}}}]})"},
        {R"({"id": "x", "logging": {"client": {"argument": "${path}",
            "file": {"url": "u", "id": "c.xml", "junk": 1}}}})",
         R"({"id":"x","logging":{"client":{"type":"log4j2-xml","argument":"${path}",)"
         R"("file":{"id":"c.xml","url":"u","size":null,"sha1":null}}}})"},
        {R"({"id": "x", "time": "2010-01-01T10:00:00+00:00",
            "releaseTime": "2010-01-01T10:00:00.250+02:00"})",
         R"({"id":"x","time":"2010-01-01T10:00:00Z","releaseTime":"2010-01-01T10:00:00.250+02:00"})"},
        {R"({"id": "x", "time": "2010-01-01T10:00:00.000001-05:30", "releaseTime": "2010-01-01T10:00:00"})",
         R"({"id":"x","time":"2010-01-01T10:00:00.000001-05:30","releaseTime":"2010-01-01T10:00:00Z"})"},
        {R"({"id": "q\"b\\s\n\u0001\b\f\r\t\u001f/\u00e9\ud83d\ude00"})",
         "{\"id\":\"q\\\"b\\\\s\\n\\u0001\\b\\f\\r\\t\\u001f/\xc3\xa9\xf0\x9f\x98\x80\"}"},
        {R"({"id": "x", "downloads": {"a\"b": {"url": "u"}}})",
         R"({"id":"x","downloads":{"a\"b":{"url":"u","size":null,"sha1":null}}})"},
        // Every member of the root, given out of order and written in declaration order.
        {with_sha1(R"({"logging": {"client": {"file": {"id": "l", "url": "f", "size": 9,
            "sha1": "SHA"}, "argument": "a", "type": "log4j2-xml"}},
            "arguments": {"jvm": ["-X"], "game": ["--g"]}, "minecraftArguments": "--a b",
            "mainClass": "M", "libraries": [{"name": "g:a:v"}], "downloads": {"client":
            {"url": "c", "size": 1}}, "complianceLevel": 0, "assets": "5",
            "assetIndex": {"totalSize": 2, "sha1": "SHA", "url": "i", "id": "5"},
            "javaVersion": {"majorVersion": 17}, "minimumLauncherVersion": 4294967295,
            "inheritsFrom": "p", "releaseTime": "2010-01-01T10:00:00Z",
            "time": "2010-01-01T10:00:00Z", "type": "old_beta", "id": "x"})"),
         with_sha1(R"({"id":"x","type":"old_beta","time":"2010-01-01T10:00:00Z",)"
                   R"("releaseTime":"2010-01-01T10:00:00Z","inheritsFrom":"p",)"
                   R"("minimumLauncherVersion":4294967295,)"
                   R"("javaVersion":{"component":null,"majorVersion":17},)"
                   R"("assetIndex":{"id":"5","totalSize":2,"url":"i","size":null,"sha1":"SHA"},)"
                   R"("assets":"5","complianceLevel":0,)"
                   R"("downloads":{"client":{"url":"c","size":1,"sha1":null}},)"
                   R"("libraries":[{"name":"g:a:v"}],"mainClass":"M","minecraftArguments":"--a b",)"
                   R"("arguments":{"game":["--g"],"jvm":["-X"]},)"
                   R"("logging":{"client":{"type":"log4j2-xml","argument":"a",)"
                   R"("file":{"id":"l","url":"f","size":9,"sha1":"SHA"}}}})")},
    };
    // Taken by non-const reference because the expected text is edited in place below.
    for (auto& c : cases) {
        // The goldens hold digests in lower case.
        for (std::size_t at; (at = c.written.find(kSha1Upper)) != std::string::npos;) {
            // Both spellings have the same length, and the lower-case one cannot match the
            // upper-case search again, so the loop ends. Rows already in lower case pass through
            // untouched.
            c.written.replace(at, kSha1Upper.size(), kSha1);
        }
        VersionMetadata version = read_text(c.read);
        EXPECT_EQ(write_text(version), c.written) << c.read;
        // The golden only fixes the text. Reading it again also shows that the normalised form,
        // such as a dropped "@jar" or a filled-in logging type, still gives equal records.
        expect_round_trip(version, c.read);
    }
}

TEST(VersionWrite, AbsentAndEmptyReadBackApart) {
    VersionMetadata with = read_text(R"({"id": "x", "arguments": {}, "libraries": [{"name": "a:b:c",
        "rules": [], "natives": {}}]})");
    VersionMetadata without = read_text(R"({"id": "x", "libraries": [{"name": "a:b:c"}]})");
    // Without this check the two round trips could pass even if the reader treated an empty
    // "rules", "natives" or "arguments" the same as a missing one.
    ASSERT_NE(with, without);
    expect_round_trip(with, "empty values");
    expect_round_trip(without, "absent values");
}

TEST(VersionWrite, RealDocumentsRoundTrip) {
    // The fixture directory comes from a macro that the build must define as a path. The names
    // below are relative to it.
    const std::filesystem::path real = WINDLASS_REAL_FIXTURES;
    const char* documents[] = {
        "mojang/versions/1.7.10.json",    "mojang/versions/1.12.2.json",
        "mojang/versions/1.20.1.json",    "forge/1.20.1-47.4.23/version.json",
        "neoforge/21.1.248/version.json",
    };
    for (const char* name : documents) {
        auto file = platform::File::open(real / name, platform::OpenMode::Read);
        ASSERT_TRUE(file) << name << ": " << file.error().message();
        json::FileStream stream(*file);
        auto version = read_version_metadata(stream);
        ASSERT_TRUE(version) << name << ": " << version.error().text();
        // Guards against a hollow pass: a reader that dropped the libraries would still give
        // records that survive the round trip.
        EXPECT_FALSE(version->libraries.empty()) << name;
        expect_round_trip(*version, name);
    }
}

// Takes bytes until `limit` would be passed, then refuses every write.
class RefusingSink final : public json::ByteSink {
  public:
    explicit RefusingSink(std::size_t limit) : limit_(limit) {}

    std::expected<void, std::string> write(std::string_view bytes) override {
        // A write is taken whole or not at all, and reaching the limit exactly is allowed. With a
        // limit of 5 and 3 bytes taken, 2 more fit, but a write of 3 is refused and the 3 held
        // bytes stay as they are.
        if (refused_ || taken_.size() + bytes.size() > limit_) {
            // Checked before the flag is set, so the first refusal is not counted and the counter
            // holds only the writes attempted after it.
            if (refused_) ++after_refusal_;
            refused_ = true;
            return std::unexpected(std::string("no space left on device"));
        }
        taken_.append(bytes);
        return {};
    }

    const std::string& taken() const { return taken_; }
    int after_refusal() const { return after_refusal_; }

  private:
    std::size_t limit_;
    std::string taken_;
    // Once set it stays set, so a later write small enough to fit is refused as well and shows up
    // in the counter.
    bool refused_ = false;
    int after_refusal_ = 0;
};

TEST(VersionWrite, RefusedWriteNamesTheValueBeingWritten) {
    // Nearly every value is a distinct string, so that a search can find the spot where it is
    // written. Three identical libraries come first, which makes the interesting one index 3 and
    // shows that the path carries the real position.
    VersionMetadata version = read_text(with_sha1(R"({"id": "x",
        "javaVersion": {"component": "jc", "majorVersion": 17},
        "assetIndex": {"id": "ai", "totalSize": 2, "url": "ai-url"},
        "downloads": {"client": {"url": "client-url", "sha1": "SHA"}},
        "libraries": [{"name": "a:b:c"}, {"name": "a:b:c"}, {"name": "a:b:c"},
            {"name": "a:b:three", "natives": {"linux": "nat"}, "rules": [{"action": "allow",
             "os": {"name": "rule-os"}}], "url": "lib-url",
             "downloads": {"artifact": {"url": "art-url"}, "classifiers": {"nat": {"url": "cl-url"}}}}],
        "arguments": {"game": [{"value": ["arg-text"], "rules": [{"action": "allow"}]}]},
        "logging": {"client": {"argument": "log-arg", "file": {"id": "f", "url": "log-url"}}}})"));
    const std::string full = write_text(version);
    // The last name starting with a:b: must be a:b:three. That places this library after its three
    // look-alikes, as the libraries[3] paths below expect.
    ASSERT_EQ(full.find("\"name\":\"a:b:three\""), full.rfind("\"name\":\"a:b:"));

    struct Case {
        // The first match counts, so the needles rely on member order. "17" also occurs inside the
        // digest, but javaVersion is written earlier. The closing brace in "nat"} picks the
        // natives value rather than the classifier key of the same name.
        std::string needle;  // the sink gives out just before these bytes
        // The depth of the path depends on the value: a digest is named down to
        // downloads.client.sha1, while anything inside javaVersion, assetIndex, rules or arguments
        // is reported under that member alone.
        const char* path;
    } cases[] = {
        {"{", "."},  // opening the root object
        {"\"id\"", "id"},
        {"\"jc\"", "javaVersion"},
        {"17", "javaVersion"},
        {"\"ai-url\"", "assetIndex"},
        {"\"client\"", "downloads.client"},
        {std::string(kSha1), "downloads.client.sha1"},
        {"\"a:b:three\"", "libraries[3].name"},
        {"\"art-url\"", "libraries[3].downloads.artifact"},
        {"\"classifiers\"", "libraries[3].downloads.classifiers"},
        {"\"cl-url\"", "libraries[3].downloads.classifiers.nat.url"},
        {"\"nat\"}", "libraries[3].natives"},
        {"\"rule-os\"", "libraries[3].rules"},
        {"\"lib-url\"", "libraries[3].url"},
        {"\"arg-text\"", "arguments"},
        {"\"log-arg\"", "logging.client.argument"},
        {"\"log-url\"", "logging.client.file.url"},
        {"}", "."},  // the root's closing brace: the last byte
    };
    for (const Case& c : cases) {
        // A search for the brace would stop at the end of javaVersion, the first nested object, so
        // the root's brace is located as the last byte instead.
        std::size_t at = c.needle == "}" ? full.size() - 1 : full.find(c.needle);
        ASSERT_NE(at, std::string::npos) << c.needle;
        // The limit equals the needle's offset, so everything before it fits and the write that
        // reaches its first byte is refused. For "id" the offset is 1: the opening brace is the
        // most that can be taken.
        RefusingSink sink(at);
        auto written = serialize_version_metadata(version, sink);
        ASSERT_FALSE(written) << c.needle;
        EXPECT_EQ(written.error().path_text(), c.path) << c.needle;
        EXPECT_EQ(written.error().cause.text(), "no space left on device");
        // What was taken is the start of the document, and nothing is tried after the refusal.
        EXPECT_EQ(full.substr(0, sink.taken().size()), sink.taken()) << c.needle;
        // Fewer bytes than the limit may arrive, because a write that begins before the needle and
        // runs into it is refused as a whole.
        EXPECT_LE(sink.taken().size(), at);
        EXPECT_EQ(sink.after_refusal(), 0) << c.needle;
    }
}

TEST(VersionWrite, BehindABufferTheValueThatOverflowsItIsNamed) {
    VersionMetadata version;
    version.id = "x";
    // The value alone is as large as the buffer, so it cannot be held beside the bytes already
    // there. The id before it fits and is reported as written, although the sink underneath
    // accepts nothing. The error therefore names mainClass, where the refusal first surfaces.
    version.main_class = std::string(json::BufferedSink::kCapacity, 'm');
    RefusingSink sink(0);
    json::BufferedSink buffered(sink);
    auto written = serialize_version_metadata(version, buffered);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().path_text(), "mainClass");
    EXPECT_EQ(written.error().text(), "mainClass: no space left on device");
}

// Counts the writes it is given.
class CountingSink final : public json::ByteSink {
  public:
    std::expected<void, std::string> write(std::string_view bytes) override {
        // Counted before the refusal check, so attempts includes refused writes while the writes
        // list holds only accepted ones.
        ++attempts;
        if (refuse) return std::unexpected(std::string("refused"));
        writes.emplace_back(bytes);
        return {};
    }
    std::expected<void, std::string> flush() override {
        ++flushes;
        return {};
    }
    std::vector<std::string> writes;
    int attempts = 0;
    int flushes = 0;
    bool refuse = false;
};

TEST(BufferedSink, PassesBytesOnOnlyWhenFull) {
    constexpr std::size_t kCapacity = json::BufferedSink::kCapacity;
    CountingSink inner;
    {
        // The inner scope ends the buffer's life before the check that follows it, because that
        // check is about what the destructor passes on.
        json::BufferedSink sink(inner);
        ASSERT_TRUE(sink.write(std::string(kCapacity - 1, 'a')));
        ASSERT_TRUE(sink.write("b"));
        EXPECT_TRUE(inner.writes.empty());  // exactly full is still held
        // One byte more than fits: the full buffer goes out as a single write, and "c" is then
        // held on its own.
        ASSERT_TRUE(sink.write("c"));
        ASSERT_EQ(inner.writes.size(), 1u);
        EXPECT_EQ(inner.writes[0].size(), kCapacity);
        EXPECT_EQ(inner.writes[0].back(), 'b');

        // A write as large as the buffer goes through whole, after what is held.
        ASSERT_TRUE(sink.write(std::string(kCapacity, 'd')));
        // The three writes are the first full buffer, the held "c", and the large block. Sending
        // "c" first keeps the bytes in order.
        ASSERT_EQ(inner.writes.size(), 3u);
        EXPECT_EQ(inner.writes[1], "c");
        EXPECT_EQ(inner.writes[2].size(), kCapacity);

        // Refused bytes stay held and go out once the sink takes them.
        ASSERT_TRUE(sink.write("e"));
        inner.refuse = true;
        EXPECT_EQ(sink.flush().error(), "refused");
        inner.refuse = false;
        ASSERT_TRUE(sink.flush());
        EXPECT_EQ(inner.writes.back(), "e");
        // Two flushes were asked of the buffer, but the first stopped at the refused write and
        // never reached the inner flush.
        EXPECT_EQ(inner.flushes, 1);
        // Left unflushed on purpose, so that only the destructor can deliver it.
        ASSERT_TRUE(sink.write("f"));
    }
    EXPECT_EQ(inner.writes.back(), "f");  // passed on at destruction

    // After a refusal the held bytes are not offered again behind the caller's back.
    CountingSink full;
    full.refuse = true;
    {
        json::BufferedSink sink(full);
        ASSERT_TRUE(sink.write("g"));
        EXPECT_FALSE(sink.flush());
    }
    // The one attempt is the explicit flush. A destructor that retried "g" would make it two.
    EXPECT_EQ(full.attempts, 1);
}

TEST(FileSink, DocumentWrittenToAFileReadsBack) {
    // The process id in the name keeps test runs going on at the same time from writing to the
    // same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("windlass-version-write-" + std::to_string(getpid()) + ".json");
    VersionMetadata version = read_text(with_sha1(R"({"id": "x", "type": "snapshot",
        "downloads": {"client": {"url": "u", "sha1": "SHA", "size": 3}},
        "libraries": [{"name": "a:b:c", "url": "https://r/"}]})"));
    // Each library takes 36 bytes with its comma, so the 2000 copies add about 72,000 bytes and
    // the file path is exercised with more than a tiny document.
    for (int i = 0; i < 2000; ++i)
        version.libraries.push_back(version.libraries.front());
    {
        auto file = platform::File::open(path, platform::OpenMode::WriteTruncate);
        ASSERT_TRUE(file) << file.error().message();
        json::FileSink file_sink(*file);
        json::BufferedSink sink(file_sink);
        ASSERT_TRUE(serialize_version_metadata(version, sink));
        // Flushed explicitly because the result can be checked here, whereas a destructor has no
        // way to return a failed write.
        ASSERT_TRUE(sink.flush());
    }
    auto file = platform::File::open(path, platform::OpenMode::Read);
    ASSERT_TRUE(file);
    json::FileStream stream(*file);
    auto again = read_version_metadata(stream);
    file->close();
    // Removed before the result is asserted, so a document that fails to read back does not leave
    // its file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, version);
}

}  // namespace
}  // namespace windlass::base
