/*
 * Turns a loader kind and version text into the facts an install run works from: game version,
 * maven coordinate, repository, installed id and the switches that differ between builds.
 * describe_loader() hands the text to neoforge() or forge(), which read its numbers and compare
 * them with fixed thresholds. Both clear `ok` for a text they cannot place, and the half-filled
 * description is then dropped in favour of InstallerNotFound. Neither the network nor the disk is
 * consulted, so a well-formed version that was not published still gets a description.
 */
#include "forge/loader.hpp"

#include <array>

#include "forge/error.hpp"
#include "forge/loader_versions.hpp"

namespace windlass::forge {

namespace {

using Tuple = std::array<std::uint16_t, 4>;

LoaderDescription neoforge(std::string_view text, const LoaderRepositories& repositories,
                           bool& ok) {
    LoaderDescription out;
    out.context.repository = fmt::format("{}/releases", repositories.neoforge);
    out.context.legacy_profile = false;
    out.context.check_processor_outputs = true;
    std::optional<maven::Gav> gav;
    // These builds use the "forge" artifact name. "47.1.82" lacks the prefix, and the numeric
    // branch would take it for game version 47.1.82.
    if (text == "47.1.82" || text.starts_with("1.20.1-")) {
        out.context.minecraft_version = "1.20.1";
        gav = maven::Gav::make("net.neoforged", "forge", text, std::nullopt, std::nullopt);
        out.check = ProcessedFilesCheck::McpFolderExtra;
    } else {
        auto numbers = parse_version_numbers(text, true);
        if (!numbers) {
            ok = false;
            return out;
        }
        const auto [major, minor, patch] = *numbers;
        if (major > 25) {
            out.context.minecraft_version = patch == 0
                                                ? fmt::format("{}.{}", major, minor)
                                                : fmt::format("{}.{}.{}", major, minor, patch);
        } else {
            out.context.minecraft_version =
                minor == 0 ? fmt::format("1.{}", major) : fmt::format("1.{}.{}", major, minor);
        }
        gav = maven::Gav::make("net.neoforged", "neoforge", text, std::nullopt, std::nullopt);
        // Compared part by part, so 21.10.36 is below the limit and 21.11.0 is above it.
        out.check = *numbers >= std::array<std::uint16_t, 3>{21, 10, 37}
                        ? ProcessedFilesCheck::PatchedClient
                        : ProcessedFilesCheck::McpFolderExtra;
    }
    if (!gav) {
        ok = false;
        return out;
    }
    out.context.loader = std::move(*gav);
    out.version_id = fmt::format("neoforge-{}", text);
    return out;
}

LoaderDescription forge(std::string_view text, const LoaderRepositories& repositories, bool& ok) {
    LoaderDescription out;
    out.context.repository = repositories.forge;
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) {
        ok = false;
        return out;
    }
    out.context.minecraft_version = std::string(text.substr(0, dash));
    if (out.context.minecraft_version == "1.7.10_pre4")
        out.context.minecraft_version = "1.7.10-pre4";
    std::string_view number = text.substr(dash + 1);
    number = number.substr(0, number.find('-'));
    // Missing parts count as 0: 47.4.28 becomes {47,4,28,0}. A number that does not parse leaves
    // the defaults, so the profile is read as modern and the check stays None.
    if (auto n = parse_number_tuple(number, 2)) {
        out.context.legacy_profile = *n <= Tuple{14, 23, 5, 2847};
        out.context.check_processor_outputs = *n >= Tuple{28, 1, 16, 0};
        if (*n < Tuple{25, 0, 9, 0}) {
            out.check = ProcessedFilesCheck::None;
        } else if (*n < Tuple{32, 0, 20, 0}) {
            out.check = ProcessedFilesCheck::GameFolderExtra;
        } else {
            out.check = ProcessedFilesCheck::McpFolderExtra;
        }
    }
    auto gav = maven::Gav::make("net.minecraftforge", "forge", text, std::nullopt, std::nullopt);
    if (!gav) {
        ok = false;
        return out;
    }
    out.context.loader = std::move(*gav);
    out.version_id = fmt::format("forge-{}", text);
    return out;
}

}  // namespace

std::expected<LoaderDescription, ForgeError> describe_loader(
    LoaderKind kind, std::string_view loader_version, const LoaderRepositories& repositories) {
    bool ok = true;
    LoaderDescription out = kind == LoaderKind::NeoForge
                                ? neoforge(loader_version, repositories, ok)
                                : forge(loader_version, repositories, ok);
    if (!ok) {
        return std::unexpected(
            ForgeError(ForgeError::InstallerNotFound{std::string(loader_version)}));
    }
    return out;
}

}  // namespace windlass::forge
