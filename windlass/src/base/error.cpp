/*
 * Gives the errors their two texts, a short display line and a debug form with the variant's name
 * and fields, and links them into a chain. BaseError picks each text by visiting its variant, and
 * both visitors lack a catch-all, so a new alternative does not compile until each has an overload
 * for it. Only Internal leads on to a further error, which chain_texts reaches through source().
 */
#include "base/error.hpp"

#include "json/debug_text.hpp"

namespace windlass::base {

// An Internal holding an IoError with the message "disk full" and the origin "a.json" gives two
// texts: "internal: disk full @ a.json", then "disk full". The AnyError between them adds no text
// of its own, since it shows the held error's.
std::vector<std::string> chain_texts(const ErrorChain& error) {
    std::vector<std::string> texts;
    for (const ErrorChain* at = &error; at != nullptr; at = at->source()) {
        texts.push_back(at->display());
    }
    return texts;
}

std::string IoError::display() const {
    if (!message.empty()) return message;
    return code.message();
}

// The message field takes display(), so an empty message shows the code's own text here too.
// Doubled braces are fmt's escape for one; the closing brace below is appended without fmt and
// stays single.
std::string IoError::debug() const {
    std::string out =
        fmt::format("IoError {{ code: {} {}, message: ", code.category().name(), code.value());
    json::append_debug_string(out, display());
    out += " }";
    return out;
}

namespace detail {

// Returns the quoted text as a value, so it can be a format argument; AnyError also uses it for
// held errors without a debug() of their own.
std::string debug_quoted(std::string_view text) {
    std::string out;
    json::append_debug_string(out, text);
    return out;
}

}  // namespace detail

// A moved-from error keeps its alternative. For Internal that leaves an empty AnyError, whose
// display, debug and source all cope with having nothing inside.
BaseError::BaseError(BaseError&& other) noexcept = default;
BaseError& BaseError::operator=(BaseError&& other) noexcept = default;
BaseError::~BaseError() = default;

std::string BaseError::display() const {
    struct Visitor {
        std::string operator()(const HierarchyLoop& e) const {
            return fmt::format("hierarchy loop: {}", e.version);
        }
        std::string operator()(const VersionNotFound& e) const {
            return fmt::format("version not found: {}", e.version);
        }
        std::string operator()(const AssetsNotFound& e) const {
            return fmt::format("assets not found: {}", e.id);
        }
        std::string operator()(const ClientNotFound&) const { return "client not found"; }
        std::string operator()(const LibraryNotFound& e) const {
            return fmt::format("library not found: {}", e.name);
        }
        // The major version is left out here and appears only in debug().
        std::string operator()(const JvmNotFound&) const { return "jvm not found"; }
        std::string operator()(const MainClassNotFound&) const { return "main class not found"; }
        std::string operator()(const DownloadResourcesCancelled&) const {
            return "download resources cancelled";
        }
        // Only counts are given, such as "download: 2 errors over 10 entries". The single failures
        // are not in the chain either, as source() is null for this variant; callers read them
        // from the batch.
        std::string operator()(const Download& e) const {
            return fmt::format("download: {} errors over {} entries", e.batch.errors.size(),
                               e.batch.entries.size());
        }
        std::string operator()(const Internal& e) const {
            return fmt::format("internal: {} @ {}", e.error.display(), e.origin);
        }
    };
    return std::visit(Visitor{}, value);
}

std::string BaseError::debug() const {
    using detail::debug_quoted;
    struct Visitor {
        std::string operator()(const HierarchyLoop& e) const {
            return fmt::format("HierarchyLoop {{ version: {} }}", debug_quoted(e.version));
        }
        std::string operator()(const VersionNotFound& e) const {
            return fmt::format("VersionNotFound {{ version: {} }}", debug_quoted(e.version));
        }
        std::string operator()(const AssetsNotFound& e) const {
            return fmt::format("AssetsNotFound {{ id: {} }}", debug_quoted(e.id));
        }
        std::string operator()(const ClientNotFound&) const { return "ClientNotFound"; }
        std::string operator()(const LibraryNotFound& e) const {
            return fmt::format("LibraryNotFound {{ name: {} }}", e.name.debug_string());
        }
        std::string operator()(const JvmNotFound& e) const {
            return fmt::format("JvmNotFound {{ major_version: {} }}", e.major_version);
        }
        std::string operator()(const MainClassNotFound&) const { return "MainClassNotFound"; }
        std::string operator()(const DownloadResourcesCancelled&) const {
            return "DownloadResourcesCancelled";
        }
        std::string operator()(const Download& e) const {
            return fmt::format("Download {{ batch: {} }}", e.batch.debug());
        }
        // The held error's debug text is already a complete form and goes in unquoted; the origin
        // is plain text and needs quoting.
        std::string operator()(const Internal& e) const {
            return fmt::format("Internal {{ error: {}, origin: {} }}", e.error.debug(),
                               debug_quoted(e.origin));
        }
    };
    return std::visit(Visitor{}, value);
}

// The pointer leads into this object's own variant, so it must not be used after this error is
// moved, assigned to or destroyed.
const ErrorChain* BaseError::source() const {
    if (auto* internal = std::get_if<Internal>(&value)) return &internal->error;
    return nullptr;
}

}  // namespace windlass::base
