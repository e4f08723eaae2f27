/*
 * Decides whether a rule list allows something. Rules are read in order, a rule that does not
 * match is passed over, and the last matching one sets the answer. Both public forms share this
 * evaluation and differ only in where the OS version text comes from.
 */
#include "base/rules.hpp"

#include "platform/os_version.hpp"

namespace windlass::base {

namespace {

// `version` gives the OS version text, called only when a rule asks for it.
template <class VersionSource>
bool evaluate(const std::vector<Rule>& rules, const Features& features, VersionSource&& version) {
    // An allow without conditions followed by a disallow for kRuleOsName goes from true to false;
    // with no match it stays false.
    bool allowed = false;
    for (const Rule& rule : rules) {
        if (rule.os.name && *rule.os.name != kRuleOsName) continue;
        if (rule.os.arch && *rule.os.arch != kRuleOsArch) continue;
        if (rule.os.version) {
            const std::optional<std::string_view> text = version();
            // Without a version text the rule cannot match, whichever action it has.
            if (!text || !rule.os.version->search(*text)) continue;
        }
        bool features_hold = true;
        for (const auto& [name, required] : rule.features) {
            // A feature required as false matches only when it is not in the set.
            if (features.contains(name) != required) {
                features_hold = false;
                break;
            }
        }
        if (!features_hold) continue;
        allowed = rule.action == RuleAction::Allow;
    }
    return allowed;
}

}  // namespace

const std::optional<std::string>& os_version() {
    // A function-local static: concurrent first calls wait for the one answer.
    static const std::optional<std::string> version = platform::os_version_text();
    return version;
}

bool check_rules(const std::vector<Rule>& rules, const Features& features) {
    return evaluate(rules, features, []() -> std::optional<std::string_view> {
        const auto& version = os_version();
        if (!version) return std::nullopt;
        return *version;
    });
}

bool check_rules(const std::vector<Rule>& rules, const Features& features,
                 std::optional<std::string_view> os_version) {
    return evaluate(rules, features, [os_version] { return os_version; });
}

}  // namespace windlass::base
