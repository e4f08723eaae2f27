/*
 * Three small commands that turn command-line text into calls on the core and print the answer.
 * The installer command only sets a name and reads two fields back, so no install starts. The rule
 * command needs its file opened and parsed before it can evaluate; a failure in either step gives
 * 2, while a result of false still gives 0.
 */
#include <fmt/format.h>

#include <vector>

#include "base/check_file.hpp"
#include "base/rules.hpp"
#include "base/version_json.hpp"
#include "commands.hpp"
#include "json/record.hpp"
#include "json/stream.hpp"
#include "moj/settings.hpp"
#include "platform/file.hpp"

namespace windlass::tools {

int run_offline_user(const std::string& name) {
    moj::MojangInstaller installer{std::filesystem::path()};
    installer.set_offline_username(name);
    fmt::print("{}\n{}\n", installer.player_name, installer.player_uuid.hyphenated());
    return 0;
}

int run_relative(const std::string& path) {
    if (base::check_relative_path(path)) {
        fmt::print("ok\n");
        return 0;
    }
    fmt::print("refused\n");
    return 1;
}

int run_rules(const std::string& file, const std::string* os_version,
              const std::vector<std::string>& features) {
    auto opened = platform::File::open(file, platform::OpenMode::Read);
    if (!opened) {
        fmt::print("{}\n", opened.error().message());
        return 2;
    }
    json::FileStream stream(*opened);
    auto rules = json::read_document<std::vector<base::Rule>>(stream);
    if (!rules) {
        fmt::print("{}\n", rules.error().text());
        return 2;
    }
    const base::Features enabled(features.begin(), features.end());
    // A null pointer becomes nullopt, which keeps an absent version distinct from an empty one.
    const std::optional<std::string_view> version =
        os_version ? std::optional<std::string_view>(*os_version) : std::nullopt;
    fmt::print("{}\n", base::check_rules(*rules, enabled, version));
    return 0;
}

}  // namespace windlass::tools
