/*
 * Pins down the texts and the structure of BaseError and AnyError: what display, debug and source
 * give, how get_if reaches the concrete kind, and that a BaseError can be moved but not copied.
 * AnyError holds an error of some kind and shows that error's own text; BaseError::Internal pairs
 * such an error with an origin string. chain_texts lists the display texts from the outer error
 * inwards, so each further Internal adds one entry. The errors are built in memory, without files
 * or network.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "base/error.hpp"
#include "json/error.hpp"

namespace windlass::base {
namespace {

// The first `failed` entries become errors and the rest successes: batch_of(12, 3) gives errors at
// 0, 1 and 2, then nine successes. If failed exceeds entries, the loop ends first and every entry
// is an error.
download::BatchResult batch_of(std::size_t entries, std::size_t failed) {
    download::BatchResult batch;
    for (std::size_t i = 0; i < entries; ++i) {
        download::EntryCore core{"https://example.org/" + std::to_string(i), "f"};
        if (i < failed) {
            // errors holds positions in entries, and i is the position that the emplace_back after
            // it fills. Both must be updated together, or the index would point at another entry.
            batch.errors.push_back(i);
            batch.entries.emplace_back(download::EntryError{core, download::InvalidSha1{}});
        } else {
            batch.entries.emplace_back(download::EntrySuccess{core, {}});
        }
    }
    return batch;
}

TEST(BaseError, DisplayTexts) {
    struct Case {
        BaseError error;
        const char* text;
    };
    // A plain array is built in place; a vector filled from an initializer list would have to copy
    // the errors, which BaseError does not allow.
    Case cases[] = {
        {BaseError::HierarchyLoop{"a"}, "hierarchy loop: a"},
        {BaseError::VersionNotFound{"1.20.1"}, "version not found: 1.20.1"},
        {BaseError::AssetsNotFound{"5"}, "assets not found: 5"},
        {BaseError::ClientNotFound{}, "client not found"},
        {BaseError::LibraryNotFound{*maven::Gav::parse("org.lwjgl:lwjgl:3.3.1:natives-windows")},
         "library not found: org.lwjgl:lwjgl:3.3.1:natives-windows"},
        {BaseError::JvmNotFound{17}, "jvm not found"},
        {BaseError::MainClassNotFound{}, "main class not found"},
        {BaseError::DownloadResourcesCancelled{}, "download resources cancelled"},
        {BaseError::Download{batch_of(12, 3)}, "download: 3 errors over 12 entries"},
        {BaseError::Download{batch_of(0, 0)}, "download: 0 errors over 0 entries"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.display(), c.text);
        // Formatting with fmt must give the same text as display, so log lines and messages agree.
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
        // Only Internal has a cause; a batch's failures are reached through the batch.
        EXPECT_EQ(c.error.source(), nullptr) << c.text;
    }
}

TEST(BaseError, JvmNotFoundKeepsItsVersionForTheDebugFormOnly) {
    const BaseError error = BaseError::JvmNotFound{21};
    EXPECT_EQ(error.display(), "jvm not found");
    EXPECT_EQ(error.debug(), "JvmNotFound { major_version: 21 }");
    // The display text drops the version, so code that needs the number has to read it from the
    // field.
    EXPECT_EQ(error.get_if<BaseError::JvmNotFound>()->major_version, 21u);
}

TEST(BaseError, InternalShowsTheWrappedTextAndOriginAndChainsToIt) {
    const BaseError error = BaseError::internal(
        IoError{std::make_error_code(std::errc::permission_denied), {}}, "check file: /x/y");
    // The wording of a system message differs between platforms, so it is fetched at run time
    // instead of being written out here.
    const std::string io_text = std::make_error_code(std::errc::permission_denied).message();
    EXPECT_EQ(error.display(), "internal: " + io_text + " @ check file: /x/y");
    // The origin appears in the outer text only; the second entry is the bare text of the wrapped
    // IoError.
    EXPECT_EQ(chain_texts(error), (std::vector<std::string>{error.display(), io_text}));

    const auto& internal = *error.get_if<BaseError::Internal>();
    EXPECT_EQ(internal.origin, "check file: /x/y");
    ASSERT_NE(internal.error.get_if<IoError>(), nullptr);
    EXPECT_EQ(internal.error.get_if<IoError>()->code, std::errc::permission_denied);
    EXPECT_EQ(internal.error.get_if<json::JsonPathError>(), nullptr);
}

TEST(AnyError, HoldsErrorsOfEveryKindWithTheirOwnText) {
    json::JsonPathError json_error{{json::JsonPathSegment::Key("libraries")},
                                   json::Error("disk full")};
    const AnyError from_json(json_error);
    EXPECT_EQ(from_json.display(), json_error.text());
    ASSERT_NE(from_json.get_if<json::JsonPathError>(), nullptr);

    const AnyError from_download(download::InternalError("cannot build client"));
    EXPECT_EQ(from_download.display(), "cannot build client");
    EXPECT_EQ(from_download.debug(), download::InternalError("cannot build client").debug());

    // A bare std::error_code is stored as an IoError, which is why get_if<IoError> finds it below.
    // Having no message of its own, it shows the system's text for the code.
    const AnyError from_code(std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(from_code.display(),
              std::make_error_code(std::errc::no_such_file_or_directory).message());
    EXPECT_EQ(from_code.get_if<IoError>()->code, std::errc::no_such_file_or_directory);

    // An IoError with a message of its own shows the message alone.
    const AnyError with_message(IoError{std::make_error_code(std::errc::invalid_argument), "bad"});
    EXPECT_EQ(with_message.display(), "bad");
}

TEST(AnyError, AHeldChainErrorContinuesTheChain) {
    // E.g. a loader step that boxes a lower error together with its context.
    const BaseError outer =
        BaseError::internal(BaseError::internal(IoError{{}, "inner"}, "first"), "second");
    // Each wrapping puts "internal: " in front and its origin at the end, so the innermost origin
    // comes first: "inner", then "internal: inner @ first", then the same again with " @ second".
    // The two Internal errors and the IoError make three entries.
    EXPECT_EQ(chain_texts(outer),
              (std::vector<std::string>{"internal: internal: inner @ first @ second",
                                        "internal: inner @ first", "inner"}));
    // The two raw strings join into one literal. "system 0" comes from the empty braces of the
    // IoError: a default std::error_code has value 0 in the system category.
    EXPECT_EQ(
        outer.debug(),
        R"(Internal { error: Internal { error: IoError { code: system 0, message: "inner" }, )"
        R"(origin: "first" }, origin: "second" })");
}

TEST(BaseError, IsMovableButNotCopyable) {
    // A batch owns open files of its successes; the error owns the batch.
    static_assert(std::is_nothrow_move_constructible_v<BaseError>);
    // Checked at compile time, so a new member that makes BaseError copyable stops the build
    // instead of failing a run.
    static_assert(!std::is_copy_constructible_v<BaseError>);
}

}  // namespace
}  // namespace windlass::base
