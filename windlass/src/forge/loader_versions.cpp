/*
 * Reads the version strings out of maven metadata XML and picks the newest loader build for a game
 * version by comparing numbers. Control goes from the download to the kept-open file, read as
 * UTF-8 text, and then to an expat parser that is suspended whenever one version text is complete.
 * The game version gives a text prefix that a candidate must start with, and what follows the
 * prefix is compared as a tuple of up to four numbers. Version texts are handed out as views into
 * the document, so the metadata strings must outlive each result taken from them.
 */
#include "forge/loader_versions.hpp"

#include <expat.h>

#include <charconv>
#include <utility>

#include "base/error.hpp"
#include "download/entry.hpp"
#include "forge/error.hpp"
#include "json/utf8.hpp"
#include "platform/path_text.hpp"

namespace windlass::forge {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// An optional "+" and decimal digits that fit 16 bits.
std::optional<std::uint16_t> parse_u16(std::string_view part) {
    // One "+" is removed by hand because from_chars takes no plus sign; a second one, as in "++1",
    // therefore still fails.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint16_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Both conditions are needed: "70000" fails with a range error, while "12a" parses as 12 and
    // is caught by the end pointer.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

// The parser is suspended after each yielded version and resumed by next(), so the
// document is tokenized only as far as it is read.
struct MetadataVersions::State {
    // Open means that a version element has started and no text of it has been yielded yet;
    // yielding its text goes back to Closed. Finished is final, and the element handlers and
    // next() do nothing more in it.
    enum class Mode { Closed, Open, Finished };

    explicit State(std::string_view doc) : document(doc) {
        // The mark is cut from the stored view itself, not only from the parser's input, so that
        // expat's byte offsets and positions in `document` stay the same.
        if (document.starts_with(kBom)) document.remove_prefix(kBom.size());
        // Naming the encoding here overrides whatever the document's own XML declaration says.
        parser = XML_ParserCreate("UTF-8");
        if (parser == nullptr) {
            // Without a parser the state starts as Finished, so next() returns none and never
            // reaches expat with a null handle.
            mode = Mode::Finished;
            return;
        }
        // The parser keeps this address for its callbacks, so the state must not move.
        // MetadataVersions holds it by unique_ptr, which lets the outer object be moved while the
        // address stays the same.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &State::on_start, &State::on_end);
        XML_SetCharacterDataHandler(parser, &State::on_text);
        XML_SetCommentHandler(parser, &State::on_comment);
        XML_SetProcessingInstructionHandler(parser, &State::on_instruction);
        XML_SetCdataSectionHandler(parser, &State::on_cdata_start, &State::on_cdata_end);
    }
    ~State() {
        if (parser != nullptr) XML_ParserFree(parser);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static State& of(void* data) { return *static_cast<State*>(data); }

    // Where the current event's raw bytes lie in the document.
    std::string_view raw_event() const {
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        const int count = XML_GetCurrentByteCount(parser);
        // Expat reports -1 when it has no position; an empty view then makes the caller's test for
        // "/>" false.
        if (at < 0 || count <= 0 || static_cast<std::size_t>(at) > document.size()) return {};
        return document.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
    }

    // Turns the collected byte range into the version to return and closes the element in the same
    // step, so that text which follows before the next version start is ignored. Without a pending
    // range it changes nothing, and an open element stays open.
    void yield_pending() {
        if (!pending) return;
        ready = document.substr(pending->first, pending->second - pending->first);
        pending.reset();
        mode = Mode::Closed;
    }

    // A text token ends at the next event of any other kind; then it is yielded.
    void before_other_event() { yield_pending(); }

    static void on_start(void* data, const XML_Char* name, const XML_Char**) {
        State& s = of(data);
        if (s.mode == Mode::Finished) return;
        // Expat calls the same handlers for "<a/>" as for "<a></a>"; only the raw bytes tell them
        // apart.
        const bool empty = s.raw_event().ends_with("/>");
        if (empty) ++s.empty_ends;
        s.before_other_event();
        const bool is_version = std::string_view(name) == "version";
        // The mode is tested after the pending text was yielded, which closes the element. So
        // "<version><a>" ends the iteration here, while "<version>1.0<a>" yields "1.0" and reading
        // goes on.
        if (s.mode == Mode::Open) {
            // Another start, an empty element, or a second version inside a version.
            s.finish_after_ready();
            return;
        }
        // An element written as "<version/>" has no text to wait for and is not opened.
        if (is_version && !empty) s.mode = Mode::Open;
        s.suspend_if_ready();
    }

    static void on_end(void* data, const XML_Char* name) {
        State& s = of(data);
        // Expat may still report the end of an empty element after it was stopped in that
        // element's start, so a call in the finished state has to be harmless.
        if (s.mode == Mode::Finished) return;
        if (s.empty_ends > 0) {
            // The end that expat reports for an empty element: no token of its own.
            --s.empty_ends;
            s.suspend_if_ready();
            return;
        }
        // For "<version>1.0</version>" this yields "1.0" and closes the element. For
        // "<version></version>" nothing is pending, the mode is still Open, and the element is
        // closed below without a result.
        s.before_other_event();
        if (s.mode == Mode::Open) {
            if (std::string_view(name) == "version") {
                s.mode = Mode::Closed;
            } else {
                s.finish_after_ready();
                return;
            }
        }
        s.suspend_if_ready();
    }

    static void on_text(void* data, const XML_Char*, int) {
        State& s = of(data);
        if (s.mode != Mode::Open || s.in_cdata) return;
        // The text that expat passes in is ignored in favour of its place in the document. The
        // result can then be a view without a copy, and a reference such as "&amp;" keeps its raw
        // spelling.
        const XML_Index at = XML_GetCurrentByteIndex(s.parser);
        const int count = XML_GetCurrentByteCount(s.parser);
        if (at < 0 || count < 0) return;
        const auto begin = static_cast<std::size_t>(at);
        const auto end = std::min(s.document.size(), begin + static_cast<std::size_t>(count));
        // Expat may split one text (line ends, references) into several calls.
        if (s.pending) {
            // Only the end moves, so the range covers all the pieces from the first to the last.
            s.pending->second = end;
        } else {
            s.pending.emplace(begin, end);
        }
    }

    static void on_comment(void* data, const XML_Char*) { of(data).other_token(); }
    // A CDATA section is a token of its own, not a text.
    static void on_cdata_start(void* data) {
        // Text before the section must be yielded before the flag is set. From then on on_text
        // drops the section's content, so in "<version>1.0<![CDATA[x]]>" the result is "1.0".
        of(data).other_token();
        of(data).in_cdata = true;
    }
    static void on_cdata_end(void* data) { of(data).in_cdata = false; }
    static void on_instruction(void* data, const XML_Char*, const XML_Char*) {
        of(data).other_token();
    }

    void other_token() {
        if (mode == Mode::Finished) return;
        before_other_event();
        suspend_if_ready();
    }

    void suspend_if_ready() {
        // A resumable stop makes the running parse call return as suspended, which brings control
        // back to next() with `ready` set.
        if (ready) XML_StopParser(parser, XML_TRUE);
    }

    // The iteration ends, but a text yielded by this very event still counts.
    void finish_after_ready() {
        mode = Mode::Finished;
        // A stop that is not resumable makes the parse call return an error status, which next()
        // handles like any other end.
        XML_StopParser(parser, XML_FALSE);
    }

    // Drives the parser until a handler has set `ready` or nothing is left. The first call hands
    // over the whole document as final input; later calls resume at the place where the last
    // version was found.
    std::optional<std::string_view> next() {
        ready.reset();
        while (!ready && mode != Mode::Finished) {
            XML_Status status;
            if (!started) {
                started = true;
                status =
                    XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE);
            } else {
                status = XML_ResumeParser(parser);
            }
            if (status == XML_STATUS_SUSPENDED) continue;
            // Done, stopped for good, or a tokenizer error: a text read before it stays.
            if (!ready) yield_pending();
            // This must follow yield_pending(), which sets the mode to Closed; in the other order
            // the next call would resume a parser that has ended.
            mode = Mode::Finished;
        }
        auto out = ready;
        ready.reset();
        return out;
    }

    std::string_view document;
    XML_Parser parser = nullptr;
    Mode mode = Mode::Closed;
    bool started = false;
    int empty_ends = 0;
    bool in_cdata = false;
    std::optional<std::pair<std::size_t, std::size_t>> pending;
    std::optional<std::string_view> ready;
};

MetadataVersions::MetadataVersions(std::string_view document)
    : state_(std::make_unique<State>(document)) {
    // XML_Parse takes its length as an int. A longer document is never parsed and yields no
    // versions.
    if (document.size() > static_cast<std::size_t>(INT32_MAX)) state_->mode = State::Mode::Finished;
}
MetadataVersions::MetadataVersions(MetadataVersions&&) noexcept = default;
MetadataVersions& MetadataVersions::operator=(MetadataVersions&&) noexcept = default;
MetadataVersions::~MetadataVersions() = default;

std::optional<std::string_view> MetadataVersions::next() {
    return state_->next();
}

std::vector<std::string_view> metadata_versions(std::string_view document) {
    std::vector<std::string_view> out;
    MetadataVersions versions(document);
    while (auto version = versions.next())
        out.push_back(*version);
    return out;
}

// At least one dot is required: "21" gives none, "26.1" gives {26, 1, 0}. With `strip_suffix`,
// "21.1.77-beta" is read as "21.1.77"; without it the part "77-beta" makes the whole result none.
std::optional<std::array<std::uint16_t, 3>> parse_version_numbers(std::string_view text,
                                                                  bool strip_suffix) {
    if (strip_suffix) text = text.substr(0, text.find('-'));
    const auto first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    std::array<std::uint16_t, 3> out{};
    auto major = parse_u16(text.substr(0, first));
    if (!major) return std::nullopt;
    out[0] = *major;
    std::string_view rest = text.substr(first + 1);
    const auto second = rest.find('.');
    auto minor = parse_u16(rest.substr(0, second));
    if (!minor) return std::nullopt;
    out[1] = *minor;
    if (second != std::string_view::npos) {
        rest = rest.substr(second + 1);
        auto patch = parse_u16(rest.substr(0, rest.find('.')));
        if (!patch) return std::nullopt;
        out[2] = *patch;
    }
    return out;
}

std::optional<std::array<std::uint16_t, 4>> parse_number_tuple(std::string_view text,
                                                               std::size_t min_parts) {
    std::array<std::uint16_t, 4> out{};
    std::size_t count = 0;
    while (count < out.size()) {
        const auto dot = text.find('.');
        auto part = parse_u16(text.substr(0, dot));
        if (!part) return std::nullopt;
        out[count++] = *part;
        // The last part ends the loop here. After a dot the loop goes on, so "47." fails on its
        // empty second part, while "47.4.28" gives {47, 4, 28, 0}.
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (count < min_parts) return std::nullopt;
    return out;
}

// Forge puts the whole game version in front, so "1.20.1" gives "1.20.1-". For NeoForge the
// leading "1." is dropped and the numbers are rebuilt: "1.21.1" gives "21.1." and "1.21" gives
// "21.0.".
std::optional<std::string> loader_version_prefix(bool neoforge, std::string_view game_version) {
    if (!neoforge) {
        if (game_version == "1.7.10-pre4") return std::string("1.7.10_pre4-");
        return fmt::format("{}-", game_version);
    }
    std::array<std::uint16_t, 3> numbers{};
    if (game_version.starts_with("1.")) {
        const std::string_view rest = game_version.substr(2);
        if (contains(rest, "-pre") || contains(rest, "-rc") || contains(rest, " Pre-Release")) {
            return std::nullopt;
        }
        // major[.minor[.patch]], missing parts 0.
        std::string_view left = rest;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const auto dot = left.find('.');
            auto part = parse_u16(left.substr(0, dot));
            if (!part) return std::nullopt;
            numbers[i] = *part;
            // Parts that were not given keep their 0, which is how "1.21" becomes {21, 0, 0}.
            if (dot == std::string_view::npos) break;
            left.remove_prefix(dot + 1);
            if (i + 1 == numbers.size()) return std::nullopt;  // a fourth part is bad
        }
    } else {
        if (contains(game_version, "-pre") || contains(game_version, "-rc") ||
            contains(game_version, "-snapshot")) {
            return std::nullopt;
        }
        auto parsed = parse_version_numbers(game_version, false);
        if (!parsed) return std::nullopt;
        numbers = *parsed;
    }
    const auto [major, minor, patch] = numbers;
    // From 26 on the patch number belongs to the prefix too: "26.1" gives "26.1.0.". The closing
    // dot in these forms matters, since "21.1" alone would also match builds that start with
    // "21.10.".
    if (major > 25) return fmt::format("{}.{}.{}.", major, minor, patch);
    if (major == 20 && minor == 1) return std::string("1.20.1-");
    return fmt::format("{}.{}.", major, minor);
}

std::optional<std::string_view> latest_loader_version(const LoaderMetadata& metadata,
                                                      std::string_view game_version, bool stable) {
    const auto prefix = loader_version_prefix(metadata.neoforge, game_version);
    if (!prefix) return std::nullopt;
    std::array<std::uint16_t, 4> best{};
    std::optional<std::string_view> best_version;
    // Called for each document in turn with `best` shared between them, so the two lists compete
    // as one. The parser object ends with the call, but the chosen view points into the document
    // and stays valid.
    auto consider = [&](std::string_view document) {
        MetadataVersions versions(document);
        while (auto candidate = versions.next()) {
            if (!candidate->starts_with(*prefix)) continue;
            // Only NeoForge candidates are filtered by name; for Forge the `stable` flag has no
            // effect.
            if (stable && metadata.neoforge &&
                (candidate->ends_with("-beta") || contains(*candidate, "-alpha"))) {
                continue;
            }
            std::string_view rest = candidate->substr(prefix->size());
            // Only the digits after the prefix count. With the prefix "1.20.1-", "1.20.1-47.4.28"
            // is compared as {47, 4, 28, 0}; with "21.1.", "21.1.77-beta" is compared as {77, 0,
            // 0, 0}.
            rest = rest.substr(0, rest.find('-'));
            auto tuple = parse_number_tuple(rest);
            // Numbers are compared, not text, so 100 beats 77, and the order in the document does
            // not matter. Of two equal tuples the one met first stays.
            if (!tuple || *tuple <= best) continue;
            best = *tuple;
            best_version = *candidate;
        }
    };
    consider(metadata.primary);
    if (metadata.secondary) consider(*metadata.secondary);
    return best_version;
}

namespace {

// Wraps the error of a single download as a batch result, so that the Forge and NeoForge paths
// report failed downloads in the same form.
base::BaseError download_error(download::EntryError error) {
    return base::BaseError::Download{download::BatchResult::from_entry_error(std::move(error))};
}

// The whole of a downloaded file through the handle the download kept open.
// A loader's metadata lists every build it ever published in a few hundred KiB; a document
// past this is no metadata.
constexpr std::size_t kMaxMetadataSize = 64u << 20;

// The downloaded document as UTF-8 text, read whole through its kept-open handle.
std::expected<std::string, ForgeError> read_kept_file(download::EntrySuccess& success) {
    std::string text;
    auto failure = [&](std::error_code code, std::string message = {}) {
        return std::unexpected(ForgeError(base::BaseError::internal(
            base::IoError{code, std::move(message)}, platform::path_text(success.core.file))));
    };
    if (!success.inner.handle) return failure(std::make_error_code(std::errc::bad_file_descriptor));
    platform::File& file = *success.inner.handle;
    char buffer[8192];
    for (;;) {
        auto got = file.read(buffer, sizeof buffer);
        if (!got) return failure(got.error());
        if (*got == 0) break;
        // Tested before the append, so the text never grows past the limit, whatever size the file
        // has.
        if (text.size() + *got > kMaxMetadataSize) {
            return failure(std::make_error_code(std::errc::file_too_large));
        }
        text.append(buffer, *got);
    }
    // Otherwise the tokenizer would stop at the bad byte and a version cut there could be
    // chosen as the latest.
    if (!json::is_valid_utf8(text)) {
        return failure(std::make_error_code(std::errc::illegal_byte_sequence),
                       "stream did not contain valid UTF-8");
    }
    return text;
}

}  // namespace

std::expected<LoaderMetadata, ForgeError> request_loader_versions(
    LoaderKind kind, const LoaderRepositories& repositories) {
    download::NullDownloadHandler quiet;
    LoaderMetadata out;
    if (kind == LoaderKind::Forge) {
        auto entry = download::Entry::new_cached(
            fmt::format("{}/net/minecraftforge/forge/maven-metadata.xml", repositories.forge));
        // Must be set before the download starts, since read_kept_file reads through the handle
        // that is left open and fails without one.
        entry.keep_open = true;
        auto result = entry.download(quiet);
        if (auto* error = std::get_if<download::EntryError>(&result)) {
            return std::unexpected(ForgeError(download_error(std::move(*error))));
        }
        auto text = read_kept_file(std::get<download::EntrySuccess>(result));
        if (!text) return std::unexpected(std::move(text.error()));
        out.primary = std::move(*text);
        return out;
    }
    const std::string base = fmt::format("{}/releases", repositories.neoforge);
    download::Batch batch;
    // The order of the two pushes counts: the results are read back below by index, 0 as the
    // primary document and 1 as the secondary.
    batch.push_cached(fmt::format("{}/net/neoforged/neoforge/maven-metadata.xml", base)).keep_open =
        true;
    batch.push_cached(fmt::format("{}/net/neoforged/forge/maven-metadata.xml", base)).keep_open =
        true;
    auto result = batch.download(quiet);
    if (!result) {
        return std::unexpected(ForgeError(
            base::BaseError::internal(std::move(result.error()), "request neoforge repo")));
    }
    // One failed document fails the whole request, so a latest version is never chosen from half
    // of the lists. It also has to be ruled out before the entries are read as successes.
    if (!result->errors.empty()) {
        return std::unexpected(ForgeError(base::BaseError::Download{std::move(*result)}));
    }
    auto primary = read_kept_file(std::get<download::EntrySuccess>(result->entries[0]));
    if (!primary) return std::unexpected(std::move(primary.error()));
    auto secondary = read_kept_file(std::get<download::EntrySuccess>(result->entries[1]));
    if (!secondary) return std::unexpected(std::move(secondary.error()));
    out.primary = std::move(*primary);
    out.secondary = std::move(*secondary);
    // Selects the NeoForge rules for prefixes and for unstable builds in latest_loader_version;
    // the Forge path leaves it false.
    out.neoforge = true;
    return out;
}

}  // namespace windlass::forge
