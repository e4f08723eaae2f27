/*
 * Checks how a list of rules is reduced to one yes or no for a set of features and an OS version.
 * Rules are written as JSON and go through the real reader, so the table covers parsing and
 * evaluation together. One test passes the version explicitly, including an unknown one; the other
 * leaves it out and compares the answers with what the platform reports.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/rules.hpp"
#include "base/version_json.hpp"
#include "json/record.hpp"
#include "json/stream.hpp"
#include "platform/os_version.hpp"

namespace windlass::base {
namespace {

// An unreadable list is reported without ending the test and becomes an empty list, for which
// check_rules answers false.
std::vector<Rule> rules_of(std::string_view json) {
    json::MemoryStream stream(json);
    auto rules = json::read_document<std::vector<Rule>>(stream);
    EXPECT_TRUE(rules) << rules.error().text();
    return rules ? std::move(*rules) : std::vector<Rule>{};
}

// The rules are JSON text. An os_version of nullopt means that the version is unknown, which is
// not the same as an empty text.
struct Case {
    const char* rules;
    Features features;
    std::optional<std::string_view> os_version;
    bool answer;
};

TEST(CheckRules, Table) {
    const std::optional<std::string_view> win10 = "10.0.19045";
    // The answer starts as false, so a list in which no rule applies denies. OS name and arch are
    // not arguments of check_rules: the rows hold where it takes the system to be "windows" on
    // "x86_64".
    const Case cases[] = {
        {R"([])", {}, win10, false},
        {R"([{"action": "disallow", "os": {"name": "osx"}}])", {}, win10, false},
        {R"([{"action": "allow"}])", {}, win10, true},
        {R"([{"action": "disallow"}])", {}, win10, false},
        // The last rule that applies decides.
        {R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "windows"}}])",
         {},
         win10,
         false},
        {R"([{"action": "allow", "os": {"name": "osx"}}, {"action": "allow"}])", {}, win10, true},
        {R"([{"action": "disallow"}, {"action": "allow", "os": {"name": "linux"}}])",
         {},
         win10,
         false},
        // Name and arch compare exactly.
        {R"([{"action": "allow", "os": {"name": "windows", "arch": "x86_64"}}])", {}, win10, true},
        {R"([{"action": "allow", "os": {"name": "Windows"}}])", {}, win10, false},
        {R"([{"action": "allow", "os": {"arch": "x86"}}])", {}, win10, false},
        {R"([{"action": "allow"}, {"action": "disallow", "os": {"arch": "x86"}}])",
         {},
         win10,
         true},
        // The version expression is searched for anywhere, and never applies unknown.
        {R"([{"action": "allow", "os": {"version": "^10\\."}}])", {}, win10, true},
        {R"([{"action": "allow", "os": {"version": "^10\\."}}])", {}, "6.1.7601", false},
        {R"([{"action": "allow", "os": {"version": "^10\\."}}])", {}, std::nullopt, false},
        {R"([{"action": "allow", "os": {"version": "0\\.19"}}])", {}, win10, true},
        {R"([{"action": "allow"}, {"action": "disallow", "os": {"version": ".*"}}])",
         {},
         std::nullopt,
         true},
        // Features must be enabled, or not, as required.
        {R"([{"action": "allow", "features": {"has_custom_resolution": true}}])", {}, win10, false},
        {R"([{"action": "allow", "features": {"has_custom_resolution": true}}])",
         {"has_custom_resolution"},
         win10,
         true},
        {R"([{"action": "allow", "features": {"has_custom_resolution": false}}])", {}, win10, true},
        {R"([{"action": "allow", "features": {"is_demo_user": true, "has_custom_resolution": true}}])",
         {"is_demo_user"},
         win10,
         false},
        {R"([{"action": "allow", "features": {}}])", {}, std::nullopt, true},
        {R"([{"action": "allow"}, {"action": "disallow", "features": {"is_demo_user": true}}])",
         {"is_demo_user"},
         win10,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_rules(rules_of(c.rules), c.features, c.os_version), c.answer)
            << c.rules << " on " << c.os_version.value_or("(none)");
    }
}

// A rule list whose one rule allows exactly this OS version text.
std::string exact_version_rule(const std::string& version) {
    // For "10.0" the JSON text is "^10\\.0$", which the reader turns into the expression ^10\.0$.
    // The anchors are needed because the expression is searched for anywhere: without them "10.0"
    // would also be found in "110.01".
    std::string pattern = "^";
    for (char c : version) {
        if (c == '.') pattern += "\\\\";  // "\\." in JSON is the expression's "\."
        pattern += c;
    }
    return R"([{"action": "allow", "os": {"version": ")" + pattern + R"($"}}])";
}

TEST(CheckRules, UsesTheSystemsVersionWhenNoneIsGiven) {
    EXPECT_EQ(os_version(), platform::os_version_text());
    // Equal addresses show that the version is held in one place and not built anew for each call.
    EXPECT_EQ(&os_version(), &os_version());
    // The expression ".*" matches any text, so the answer is false only when there is no version
    // to search. That makes it equal to has_value().
    const auto any_version = rules_of(R"([{"action": "allow", "os": {"version": ".*"}}])");
    EXPECT_EQ(check_rules(any_version, {}), os_version().has_value());
    if (os_version()) {
        EXPECT_TRUE(check_rules(rules_of(exact_version_rule(*os_version())), {}));
    }
}

}  // namespace
}  // namespace windlass::base
