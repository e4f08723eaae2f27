/*
 * Checks how ForgeError presents itself: its display text, the chain of sources beneath it and its
 * debug form. An error from the base module arrives wrapped, so each layer adds a prefix while
 * base() still reaches the typed error inside. The error's own variants end the chain at once and
 * have neither a source nor a base error. The last test reads a moved error's text on another
 * thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "forge/error.hpp"

namespace windlass::forge {
namespace {

// Dereferences the parse result without a check, so it takes valid coordinates only, such as
// a:b:1.
maven::Gav gav(const char* text) {
    return *maven::Gav::parse(text);
}

TEST(ForgeError, ABaseErrorArrivesWrappedTwiceWithEveryTextInTheChain) {
    const ForgeError error(base::BaseError(base::BaseError::VersionNotFound{"x"}));
    // The chain runs from the outside in, and each text is the one before it with its first prefix
    // taken off.
    EXPECT_EQ(base::chain_texts(error),
              (std::vector<std::string>{"mojang: base: version not found: x",
                                        "base: version not found: x", "version not found: x"}));
    ASSERT_NE(error.base(), nullptr);
    EXPECT_TRUE(error.base()->is<base::BaseError::VersionNotFound>());
    EXPECT_EQ(error.debug(), R"(Mojang(Base(VersionNotFound { version: "x" })))");
}

TEST(ForgeError, OwnVariantsDisplayTheirTextAndEndTheChain) {
    struct Case {
        ForgeError error;
        const char* text;
    };
    // The version variants put their fields into the text. The file, processor and dependency
    // variants do not, so the path or coordinate given here is absent from the expected line.
    Case cases[] = {
        {ForgeError::LatestVersionNotFound{"1.20.1", true},
         "latest version not found for 1.20.1 (stable: true)"},
        {ForgeError::LatestVersionNotFound{"1.20.1", false},
         "latest version not found for 1.20.1 (stable: false)"},
        {ForgeError::InstallerNotFound{"47.4.28"}, "installer not found: 47.4.28"},
        {ForgeError::InstallerProfileNotFound{}, "installer profile not found"},
        {ForgeError::InstallerProfileIncoherent{}, "installer profile incoherent"},
        {ForgeError::InstallerVersionMetadataNotFound{}, "installer version metadata not found"},
        {ForgeError::InstallerFileNotFound{"data/client.lzma"},
         "installer file to extract not found"},
        {ForgeError::InstallerProcessorNotFound{gav("a:b:1")}, "installer processor not found"},
        {ForgeError::InstallerProcessorMainClassNotFound{gav("a:b:1")},
         "installer processor has a main class that could not be found"},
        {ForgeError::InstallerProcessDependencyNotFound{gav("a:b:1"), gav("c:d:2")},
         "installer processor has a dependency that could not be found"},
        {ForgeError::InstallerProcessorFailed{gav("a:b:1"), {1, "out", "err"}},
         "installer processor execution failed"},
        {ForgeError::InstallerProcessorCorrupted{gav("a:b:1"), "x.jar", {}},
         "installer processor output corrupted"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
        EXPECT_EQ(c.error.source(), nullptr) << c.text;
        EXPECT_EQ(c.error.base(), nullptr) << c.text;
    }
}

TEST(ForgeError, DebugFormNamesTheVariantAndItsFields) {
    EXPECT_EQ(ForgeError(ForgeError::LatestVersionNotFound{"1.20.1", true}).debug(),
              R"(LatestVersionNotFound { game_version: "1.20.1", stable: true })");
    // The expected text is a raw string, so the newline in stdout must show up escaped, as a
    // backslash and an n.
    EXPECT_EQ(
        ForgeError(ForgeError::InstallerProcessorFailed{gav("a:b:1"), {2, "o\n", ""}}).debug(),
        R"(InstallerProcessorFailed { name: Gav("a:b:1"), output: Output { status: 2, )"
        R"(stdout: "o\n", stderr: "" } })");
}

TEST(ForgeError, MovesToAnotherThread) {
    ForgeError error(base::BaseError::internal(std::make_error_code(std::errc::io_error), "x"));
    std::string text;
    // The join ends before the next statement, so text is fully written when it is compared.
    std::thread([&text, moved = std::move(error)] { text = moved.display(); }).join();
    // The system's message differs between platforms, so it is asked for and not spelled out.
    EXPECT_EQ(text, "mojang: base: internal: " +
                        std::make_error_code(std::errc::io_error).message() + " @ x");
}

}  // namespace
}  // namespace windlass::forge
