/*
 * Turns a ForgeError into text and links it to the errors beneath it. Both text forms dispatch
 * over the variant in value with a local visitor: display gives one short phrase, while debug
 * spells out the variant's name and the fields it carries. source and base look only at the Mojang
 * variant, the one that wraps another error: source returns the next link of the chain, base goes
 * on to the base error below that.
 */
#include "forge/error.hpp"

#include <fmt/format.h>

namespace windlass::forge {

namespace {

using base::detail::debug_quoted;

// Captured output need not be UTF-8; the debug form escapes what it must.
std::string debug_bytes(const std::string& bytes) {
    return debug_quoted(bytes);
}

}  // namespace

// The class declares its moves, which removes the implicit copies, so an error has to be handed up
// with std::move.
ForgeError::ForgeError(ForgeError&& other) noexcept = default;
ForgeError& ForgeError::operator=(ForgeError&& other) noexcept = default;
ForgeError::~ForgeError() = default;

// std::visit needs an overload for each alternative of Value, so a variant added there does not
// compile until this visitor and the one in debug both handle it.
std::string ForgeError::display() const {
    struct Visitor {
        std::string operator()(const Mojang& e) const { return fmt::format("mojang: {}", e.error); }
        // For game version 1.20.1 with stable set, this gives "latest version not found for 1.20.1
        // (stable: true)", as fmt prints a bool as a word.
        std::string operator()(const LatestVersionNotFound& e) const {
            return fmt::format("latest version not found for {} (stable: {})", e.game_version,
                               e.stable);
        }
        std::string operator()(const InstallerNotFound& e) const {
            return fmt::format("installer not found: {}", e.version);
        }
        std::string operator()(const InstallerProfileNotFound&) const {
            return "installer profile not found";
        }
        std::string operator()(const InstallerProfileIncoherent&) const {
            return "installer profile incoherent";
        }
        std::string operator()(const InstallerVersionMetadataNotFound&) const {
            return "installer version metadata not found";
        }
        // The fields of this variant and the next five appear only in debug; a log that shows
        // display alone cannot tell which entry, processor or file was involved.
        std::string operator()(const InstallerFileNotFound&) const {
            return "installer file to extract not found";
        }
        std::string operator()(const InstallerProcessorNotFound&) const {
            return "installer processor not found";
        }
        std::string operator()(const InstallerProcessorMainClassNotFound&) const {
            return "installer processor has a main class that could not be found";
        }
        std::string operator()(const InstallerProcessDependencyNotFound&) const {
            return "installer processor has a dependency that could not be found";
        }
        std::string operator()(const InstallerProcessorFailed&) const {
            return "installer processor execution failed";
        }
        std::string operator()(const InstallerProcessorCorrupted&) const {
            return "installer processor output corrupted";
        }
        // Names the processor and the limit, but leaves the captured output to debug.
        std::string operator()(const InstallerProcessorTimedOut& e) const {
            return fmt::format("installer processor {} did not end within {} ms", e.name,
                               e.limit_ms);
        }
    };
    return std::visit(Visitor{}, value);
}

std::string ForgeError::debug() const {
    struct Visitor {
        std::string operator()(const Mojang& e) const {
            // The wrapped error prints its own debug form, so the text nests just as the errors
            // do.
            return fmt::format("Mojang({})", e.error.debug());
        }
        std::string operator()(const LatestVersionNotFound& e) const {
            // Doubled braces are fmt's escape for one literal brace, so the output has single
            // braces around the fields.
            return fmt::format("LatestVersionNotFound {{ game_version: {}, stable: {} }}",
                               debug_quoted(e.game_version), e.stable);
        }
        std::string operator()(const InstallerNotFound& e) const {
            return fmt::format("InstallerNotFound {{ version: {} }}", debug_quoted(e.version));
        }
        std::string operator()(const InstallerProfileNotFound&) const {
            return "InstallerProfileNotFound";
        }
        std::string operator()(const InstallerProfileIncoherent&) const {
            return "InstallerProfileIncoherent";
        }
        std::string operator()(const InstallerVersionMetadataNotFound&) const {
            return "InstallerVersionMetadataNotFound";
        }
        std::string operator()(const InstallerFileNotFound& e) const {
            return fmt::format("InstallerFileNotFound {{ entry: {} }}", debug_quoted(e.entry));
        }
        std::string operator()(const InstallerProcessorNotFound& e) const {
            return fmt::format("InstallerProcessorNotFound {{ name: {} }}", e.name.debug_string());
        }
        std::string operator()(const InstallerProcessorMainClassNotFound& e) const {
            return fmt::format("InstallerProcessorMainClassNotFound {{ name: {} }}",
                               e.name.debug_string());
        }
        std::string operator()(const InstallerProcessDependencyNotFound& e) const {
            return fmt::format("InstallerProcessDependencyNotFound {{ name: {}, dependency: {} }}",
                               e.name.debug_string(), e.dependency.debug_string());
        }
        // Here the exit code and both captured streams become visible, which display drops; they
        // are what tells why the processor failed.
        std::string operator()(const InstallerProcessorFailed& e) const {
            return fmt::format(
                "InstallerProcessorFailed {{ name: {}, output: Output {{ status: {}, stdout: {}, "
                "stderr: {} }} }}",
                e.name.debug_string(), e.output.exit_code, debug_bytes(e.output.out),
                debug_bytes(e.output.err));
        }
        // The digest is held in binary and printed as hex, 40 digits for 20 bytes, the form in
        // which checksums are published.
        std::string operator()(const InstallerProcessorCorrupted& e) const {
            return fmt::format(
                "InstallerProcessorCorrupted {{ name: {}, file: {}, expected_sha1: {} }}",
                e.name.debug_string(), debug_quoted(platform::path_text(e.file)),
                json::sha1_hex(e.expected_sha1));
        }
        // The output is what was captured up to the time limit, so it may stop in the middle of a
        // line or a character.
        std::string operator()(const InstallerProcessorTimedOut& e) const {
            return fmt::format(
                "InstallerProcessorTimedOut {{ name: {}, limit_ms: {}, output: Output {{ status: "
                "{}, stdout: {}, stderr: {} }} }}",
                e.name.debug_string(), e.limit_ms, e.output.exit_code, debug_bytes(e.output.out),
                debug_bytes(e.output.err));
        }
    };
    return std::visit(Visitor{}, value);
}

// The returned pointer refers into value, so it must not be used once this ForgeError is
// destroyed, moved from or assigned.
const base::ErrorChain* ForgeError::source() const {
    if (auto* mojang = std::get_if<Mojang>(&value)) return &mojang->error;
    return nullptr;
}

// An error built from a BaseError is held as Mojang(Base(..)), so the search is passed on to the
// MojangError. Null therefore has two causes: another variant is held here, or the Mojang error
// has no base error beneath it.
const base::BaseError* ForgeError::base() const {
    if (auto* mojang = std::get_if<Mojang>(&value)) return mojang->error.base();
    return nullptr;
}

}  // namespace windlass::forge
