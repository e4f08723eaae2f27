/*
 * Adapts the user, the library list and the launch arguments to the game version and the
 * installer's settings. Placeholders are filled by small provider functions that return none for
 * names they do not know, so several can run over the same texts in turn. For quick play and
 * window size, the number of replacements tells whether the arguments had a place for the setting;
 * at zero, finish_launch_arguments falls back to older flags where allowed, or reports the setting
 * as unsupported. The library fixes change a coordinate first and build its download URL from the
 * result.
 */
#include "moj/launch_fixes.hpp"

#include <charconv>

#include "base/launch_args.hpp"
#include "uuid/uuid.hpp"

namespace windlass::moj {

namespace {

using base::InstallEvent;

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (text.starts_with(prefix)) return true;
    }
    return false;
}

// The whole group is compared, so a longer one such as "org.lwjgl.lwjgl" is left alone.
bool is_lwjgl_jar(const maven::Gav& gav) {
    return gav.group() == "org.lwjgl" && gav.extension() == "jar";
}

}  // namespace

Uuid default_user_namespace() {
    return *Uuid::parse("8df5a464-38de-11ec-aa66-3fd636ee2ed7");
}

void ensure_user(MojangInstaller& installer, const std::optional<std::string>& host_name) {
    if (!installer.player_uuid.is_nil() && !installer.player_name.empty()) return;
    installer.set_offline_uuid(
        uuid::name_based_sha1(default_user_namespace(), host_name.value_or(std::string())));
}

std::optional<std::string> auth_argument_value(const MojangInstaller& installer,
                                               std::string_view name) {
    if (name == "clientid") return installer.client_id;
    if (name == "auth_uuid") return installer.player_uuid.simple();
    if (name == "auth_xuid") return installer.xuid;
    if (name == "user_type") return installer.user_type;
    if (name == "auth_session") {
        // Without a token the session is an empty text, not nullopt, so the placeholder is still
        // replaced.
        if (installer.access_token.empty()) return std::string();
        return fmt::format("token:{}:{}", installer.access_token, installer.player_uuid.simple());
    }
    if (name == "user_properties") return std::string("{}");
    if (name == "auth_player_name") return installer.player_name;
    if (name == "auth_access_token") return installer.access_token;
    return std::nullopt;
}

std::optional<std::string> resolution_argument_value(std::pair<std::uint16_t, std::uint16_t> size,
                                                     std::string_view name) {
    if (name == "resolution_width") return fmt::format("{}", size.first);
    if (name == "resolution_height") return fmt::format("{}", size.second);
    return std::nullopt;
}

std::optional<std::string> quick_play_argument_value(const QuickPlay& target,
                                                     std::string_view name) {
    // A target fills only its own placeholder, so those of other kinds of quick play stay as they
    // are and do not count as applied.
    if (name != target.placeholder()) return std::nullopt;
    return target.placeholder_value();
}

std::size_t replace_placeholders(std::vector<std::string>& texts, const ArgumentValue& value) {
    std::size_t replaced = 0;
    base::replace_arguments(texts, [&](std::string_view name) {
        auto found = value(name);
        // An empty text counts as a replacement too; only nullopt means that the name belongs to
        // another provider.
        if (found) ++replaced;
        return found;
    });
    return replaced;
}

// The "a1.0." and "a1.1." tests must come before the general "a1." one. So "a1.1.2" gives 11702,
// "a1.2.6" falls through to 11705, "1.5.2" gives 11707 and "1.6.4" gives none.
std::optional<std::uint16_t> legacy_proxy_port(std::string_view id) {
    // Short ids are compared whole, because a prefix test on "1.1" would also take "1.12.2".
    if (id.size() == 3 &&
        (id == "1.0" || id == "1.1" || id == "1.3" || id == "1.4" || id == "1.5")) {
        return 11707;
    }
    if (id.size() >= 4 && starts_with_any(id, {"1.2.", "1.3.", "1.4.", "1.5."})) return 11707;
    if (id == "13w16a" || id == "13w16b") return 11707;
    if (id.size() >= 5 && id.starts_with("a1.0.")) return 80;
    if (id.size() >= 5 && id.starts_with("a1.1.")) return 11702;
    if (id.size() >= 3 && starts_with_any(id, {"a1.", "b1."})) return 11705;
    return std::nullopt;
}

bool needs_legacy_merge_sort(std::string_view id) {
    return id.size() >= 3 && starts_with_any(id, {"a1.", "b1."});
}

void finish_launch_arguments(base::LaunchSpec& spec, const MojangInstaller& installer,
                             std::string_view root_version_id, base::InstallHandler& handler) {
    // Fills both lists and adds the counts, so a placeholder in either the JVM or the game
    // arguments is enough for a setting to count as applied.
    auto both = [&spec](const ArgumentValue& value) {
        return replace_placeholders(spec.jvm_args, value) +
               replace_placeholders(spec.game_args, value);
    };
    both([&](std::string_view name) { return auth_argument_value(installer, name); });

    if (installer.quick_play_target) {
        const QuickPlay& target = *installer.quick_play_target;
        bool applied = both([&](std::string_view name) {
                           return quick_play_argument_value(target, name);
                       }) > 0;
        if (!applied && installer.legacy_quick_play_args) {
            // The old flags carry just a host and a port, so any other kind of target ends in
            // QuickPlayUnsupported.
            if (auto* server = target.get_if<QuickPlay::Multiplayer>()) {
                spec.game_args.insert(spec.game_args.end(), {"--server", server->host, "--port",
                                                             fmt::format("{}", server->port)});
                handler.on_event(InstallEvent(InstallEvent::QuickPlayArgsAdded{}));
                applied = true;
            }
        }
        if (!applied) handler.on_event(InstallEvent(InstallEvent::QuickPlayUnsupported{}));
    }

    if (installer.legacy_proxy_args) {
        // The root id is used, so a version that inherits from an old one gets that one's proxy
        // port as well.
        if (auto port = legacy_proxy_port(root_version_id)) {
            spec.jvm_args.push_back(
                fmt::format("-Dhttp.proxyHost={}", installer.legacy_proxy_host));
            spec.jvm_args.push_back(fmt::format("-Dhttp.proxyPort={}", *port));
            handler.on_event(
                InstallEvent(InstallEvent::ProxyArgsAdded{installer.legacy_proxy_host, *port}));
        }
    }
    if (installer.legacy_merge_sort_arg && needs_legacy_merge_sort(root_version_id)) {
        spec.jvm_args.emplace_back("-Djava.util.Arrays.useLegacyMergeSort=true");
        handler.on_event(InstallEvent(InstallEvent::MergeSortArgAdded{}));
    }

    if (installer.window_size) {
        const auto size = *installer.window_size;
        bool applied =
            both([&](std::string_view name) { return resolution_argument_value(size, name); }) > 0;
        // With no resolution placeholder in either list, a size of 854 by 480 appends --width 854
        // --height 480.
        if (!applied && installer.legacy_window_size_args) {
            spec.game_args.insert(spec.game_args.end(),
                                  {"--width", fmt::format("{}", size.first), "--height",
                                   fmt::format("{}", size.second)});
            handler.on_event(InstallEvent(InstallEvent::WindowSizeArgsAdded{}));
            applied = true;
        }
        if (!applied) handler.on_event(InstallEvent(InstallEvent::WindowSizeUnsupported{}));
    }

    if (installer.no_multiplayer) spec.game_args.emplace_back("--disableMultiplayer");
    if (installer.no_chat) spec.game_args.emplace_back("--disableChat");
}

bool upgrade_authlib(std::vector<base::ResolvedLibrary>& libraries,
                     std::string_view library_repository, std::uint32_t size,
                     const json::Sha1Digest& sha1) {
    // Gav equality compares the text, so a classifier or another extension keeps a library from
    // matching. The parts are fixed and valid, so old holds a value.
    const auto old =
        maven::Gav::make("com.mojang", "authlib", kAuthlibOld, std::nullopt, std::nullopt);
    for (base::ResolvedLibrary& library : libraries) {
        if (library.gav != *old) continue;
        auto upgraded = maven::Gav::make(library.gav.group(), library.gav.artifact(), kAuthlibNew,
                                         library.gav.classifier(), library.gav.extension());
        if (!upgraded) return false;
        library.gav = std::move(*upgraded);
        library.relative_path.reset();
        // Built after library.gav has changed, since url_path() must name the new version:
        // com/mojang/authlib/2.2.30/authlib-2.2.30.jar.
        library.remote = json::Download{
            fmt::format("{}{}", library_repository, library.gav.url_path()), size, sha1};
        return true;
    }
    return false;
}

// The segment after "3." decides: "3.3.1" leaves "3.1", whose number 3 is above 2, so it passes,
// while "3.2.2" gives 2 and fails; "3.2.3" gets in by the exact test on rest. Digits must fill the
// segment, so "3.3-beta" is refused, as is a number too large for 32 bits.
bool is_supported_lwjgl_override(std::string_view version) {
    if (!version.starts_with("3.")) return false;
    std::string_view rest = version.substr(2);
    if (rest == "2.3") return true;
    std::string_view number = rest.substr(0, rest.find('.'));
    // std::from_chars takes no plus sign, so one is removed here and "3.+4" reads as 4.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty()) return false;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return false;
    return value > 2;
}

// Works in three passes: old jars move to the new version or are dropped, the natives are added
// after all kept libraries, then each LWJGL jar, natives included, gets its Maven Central URL. The
// list is replaced at the end, because its kept elements have been moved out on the way.
void override_lwjgl(std::vector<base::ResolvedLibrary>& libraries, std::string_view version,
                    std::string_view maven_central) {
    std::vector<maven::Gav> natives;
    std::vector<base::ResolvedLibrary> kept;
    kept.reserve(libraries.size());
    for (base::ResolvedLibrary& library : libraries) {
        if (!is_lwjgl_jar(library.gav)) {
            kept.push_back(std::move(library));
            continue;
        }
        if (library.gav.classifier()) continue;
        const maven::Gav& gav = library.gav;
        auto moved =
            maven::Gav::make(gav.group(), gav.artifact(), version, std::nullopt, gav.extension());
        auto native = maven::Gav::make(gav.group(), gav.artifact(), version, "natives-windows",
                                       gav.extension());
        if (!moved || !native) continue;
        library.gav = std::move(*moved);
        library.relative_path.reset();
        library.remote.reset();
        natives.push_back(std::move(*native));
        kept.push_back(std::move(library));
    }
    for (maven::Gav& gav : natives) {
        kept.push_back(base::ResolvedLibrary{std::move(gav), std::nullopt, std::nullopt, false});
    }
    for (base::ResolvedLibrary& library : kept) {
        if (!is_lwjgl_jar(library.gav)) continue;
        // The size and the hash stay empty, as neither is known here for a freely chosen version.
        library.remote =
            json::Download{fmt::format("{}/maven2/{}", maven_central, library.gav.url_path()),
                           std::nullopt, std::nullopt};
    }
    libraries = std::move(kept);
}

}  // namespace windlass::moj
