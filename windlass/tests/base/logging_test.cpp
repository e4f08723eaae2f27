/*
 * Tests how the logging configuration of a version hierarchy is chosen, checked on disk and
 * queued, and how its path is put into the JVM argument. Each fixture test builds HierarchyEntry
 * values in memory, passes them child first to install_logging_config with a fresh Batch, then
 * checks three outputs together: the returned value, the batch and the event numbers held by the
 * handler. The installer only fills the batch here, so no test needs the configuration to be
 * downloaded. The placeholder tests are pure string checks and need no fixture.
 */
#include <gtest/gtest.h>

#include "base/logging.hpp"
#include "vendor_fixture.hpp"

namespace windlass::base::test {
namespace {

using ::testing::ElementsAre;

class Logging : public VendorTest {
  protected:
    // A "client" configuration served by the vendor, described with its size and SHA-1.
    static VersionLogging client_logging(std::string id, std::string_view content,
                                         std::string url) {
        VersionLogging logging;
        logging.argument = "-Dlog4j.configurationFile=${path}";
        logging.file.id = std::move(id);
        logging.file.download.url = std::move(url);
        logging.file.download.size = static_cast<std::uint32_t>(content.size());
        logging.file.download.sha1 = digest::sha1_of(content);
        return logging;
    }

    const std::string content_ = "<Configuration status=\"WARN\"/>\n";
};

TEST_F(Logging, WithoutAClientConfigurationNothingIsQueued) {
    auto child = version("child");
    child.metadata.logging.emplace("server", client_logging("server.xml", content_, "http://x/"));
    download::Batch batch;
    // Both versions lack a "client" entry, and the child's "server" entry does not stand in for
    // one. The call succeeds with an empty inner value, so the result is tested twice: once for
    // success, once for content.
    auto result = install_logging_config(installer_, handler_, {child, version("parent")}, batch);
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_FALSE(*result);
    EXPECT_EQ(batch.len(), 0u);
    EXPECT_THAT(handler_.numbers, ElementsAre(14));
}

TEST_F(Logging, TheFirstVersionWithOneDecidesAndAMissingFileIsQueued) {
    auto child = version("child");
    auto parent = version("parent");
    const std::string url = publish("/logging/client-1.12.xml", content_);
    // Only the second entry of the list carries the configuration, so the search has to pass over
    // the child, which has none, and go on to the parent.
    parent.metadata.logging.emplace("client", client_logging("client-1.12.xml", content_, url));
    download::Batch batch;
    auto result = install_logging_config(installer_, handler_, {child, parent}, batch);
    ASSERT_TRUE(result) << result.error().display();
    ASSERT_TRUE(*result);
    const fs::path file = installer_.assets_root / "log_configs" / "client-1.12.xml";
    EXPECT_EQ((*result)->file, file);
    EXPECT_EQ((*result)->argument, "-Dlog4j.configurationFile=${path}");
    EXPECT_THAT(handler_.numbers, ElementsAre(15, 16));
    // Stops the test on an empty batch, since the next statement indexes entry 0.
    ASSERT_EQ(batch.len(), 1u);
    const auto& entry = batch.entries()[0];
    EXPECT_EQ(entry.core.url, url);
    EXPECT_EQ(entry.core.file, file);
    EXPECT_EQ(entry.expected_size, content_.size());
    EXPECT_EQ(entry.expected_sha1, digest::sha1_of(content_));
    // Nothing is fetched before the install's one batch download.
    EXPECT_EQ(requests("/logging/client-1.12.xml"), 0);
}

TEST_F(Logging, APresentFileIsKeptOnlyWhenItsDigestMatches) {
    // The digest is always checked: no setting withholds it for this file.
    struct Case {
        std::string on_disk;
        // The second case has the right length but other bytes, so a comparison of sizes alone
        // would wrongly keep it. The third differs in length too.
        std::size_t queued;
    } cases[] = {{content_, 0}, {std::string(content_.size(), 'x'), 1}, {"short", 1}};
    for (const auto& c : cases) {
        write_file(installer_.assets_root / "log_configs" / "client.xml", c.on_disk);
        auto child = version("child");
        child.metadata.logging.emplace("client", client_logging("client.xml", content_, "u"));
        download::Batch batch;
        auto result = install_logging_config(installer_, handler_, {child}, batch);
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(batch.len(), c.queued) << c.on_disk;
    }
}

TEST_F(Logging, AnIdThatLeavesTheFolderFailsAfterTheStartEvent) {
    // The last id starts inside the folder but climbs out: "a/../../b" reduces to "../b". The
    // others climb at once, are absolute, or carry a drive prefix, which must be refused on every
    // platform.
    for (std::string id : {"../client.xml", "/etc/client.xml", "C:client.xml", "a/../../b"}) {
        handler_.numbers.clear();
        auto child = version("child");
        child.metadata.logging.emplace("client", client_logging(id, content_, "u"));
        download::Batch batch;
        auto result = install_logging_config(installer_, handler_, {child}, batch);
        ASSERT_FALSE(result) << id;
        const auto* internal = result.error().get_if<BaseError::Internal>();
        ASSERT_NE(internal, nullptr) << id;
        EXPECT_EQ(internal->error.display(), "path is not relative or contains unsafe components");
        EXPECT_EQ(internal->origin, id);
        // Event 15 without 16 shows that the step began and did not finish, and the batch stays
        // empty.
        EXPECT_THAT(handler_.numbers, ElementsAre(15));
        EXPECT_EQ(batch.len(), 0u);
    }
}

TEST(ReplacePathPlaceholder, ReplacesEveryOccurrenceWithoutScanningTheInsertedText) {
    struct Case {
        std::string_view argument, path, expected;
    } cases[] = {
        {"-Dlog4j.configurationFile=${path}", "C:\\g\\a.xml",
         "-Dlog4j.configurationFile=C:\\g\\a.xml"},
        {"${path}|${path}", "p", "p|p"},
        {"${path}${path}", "ab", "abab"},
        {"-Dno.placeholder", "p", "-Dno.placeholder"},
        {"${pat}${path", "p", "${pat}${path"},
        {"x=${path}", "${path}", "x=${path}"},
        {"", "p", ""},
    };
    // The row whose path is itself "${path}" shows why inserted text must be skipped: scanning it
    // again would find the placeholder forever. Unclosed forms such as "${path" are copied
    // unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(replace_path_placeholder(c.argument, c.path), c.expected) << c.argument;
}

}  // namespace
}  // namespace windlass::base::test
