/*
 * Follows a Java probe's output to a verdict on that runtime: the text gives a version string, the
 * string a major number, and the major is weighed against what a game requires. Other tests check
 * where the required major and its runtime component come from, and how a search path is cut into
 * directories. The larger tests loop over tables of cases and share no state, so new behaviour
 * usually means a new row.
 */
#include <gtest/gtest.h>

#include "base/jvm_select.hpp"

namespace windlass::base {
namespace {

// Both quotes must stand on the same line: a lone quote, or a pair split by a newline, gives
// nullopt, while an empty pair gives an empty version. Lines about picked-up options are passed
// over although they hold quotes; otherwise -Dfoo="bar" would yield bar instead of 17.0.1.
TEST(JavaVersionText, TakesTheFirstQuotedLineOfTheProbesOwn) {
    struct Case {
        std::string_view output;
        std::optional<std::string_view> version;
    } cases[] = {
        {"openjdk version \"17.0.15\" 2025-04-15\nOpenJDK Runtime Environment\n", "17.0.15"},
        {"java version \"1.8.0_292\"\r\nJava(TM) SE Runtime Environment\r\n", "1.8.0_292"},
        {"no quotes here\nopenjdk version \"21\" 2023-09-19\n", "21"},
        {"Picked up _JAVA_OPTIONS: -Dfoo=\"bar\"\nopenjdk version \"17.0.1\"\n", "17.0.1"},
        {"Picked up JAVA_TOOL_OPTIONS: -Da=\"b\"\r\nPicked up _JAVA_OPTIONS: -Dc=\"d\"\r\n"
         "java version \"1.8.0_402\"\r\n",
         "1.8.0_402"},
        {"NOTE: Picked up JDK_JAVA_OPTIONS: -Dx=\"y\"\nopenjdk version \"21.0.1\"\n", "21.0.1"},
        {"openjdk version \"17.0.1", std::nullopt},  // one quote only
        {"only \"one\nquote\" per line\n", std::nullopt},
        {"openjdk version \"\"\n", ""},
        {"", std::nullopt},
        {"Picked up _JAVA_OPTIONS: -Dx=\"y\"\n", std::nullopt},
        {"openjdk version \"17\xff\"\n", std::nullopt},  // not UTF-8
        {"openjdk version \"17\xc3\xa9\"\n", "17\xc3\xa9"},
    };
    for (const auto& c : cases) {
        auto version = java_version_text(c.output);
        EXPECT_EQ(version.has_value(), c.version.has_value()) << c.output;
        // EXPECT_EQ does not stop the loop, so this guard keeps a row that already failed on
        // presence from dereferencing an empty optional.
        if (version && c.version) {
            EXPECT_EQ(*version, *c.version) << c.output;
        }
    }
}

// A first number of 1 means the major follows the dot, so 1.8.0_292 gives 8 and a bare 1 gives
// nothing. A hyphen inside the deciding component spoils it (9-ea), but 25.0.1+8-LTS passes
// because that component ends at the dot. One leading plus is accepted, two are not. 4294967295 is
// the largest 32-bit value; one more gives nullopt instead of wrapping.
TEST(JavaMajorVersion, ReadsTheOldAndTheNewSchemes) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> major;
    } cases[] = {
        {"1.8.0_292", 8},
        {"17.0.1", 17},
        {"21", 21},
        {"9-ea", std::nullopt},
        {"1", std::nullopt},
        {"1.8", 8},
        {"8u292", 8},
        {"+17.0.1", 17},
        {"1.+7.0", 7},
        {"++17", std::nullopt},
        {"", std::nullopt},
        {".8", std::nullopt},
        {"1.", std::nullopt},
        {"17-ea.1", std::nullopt},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"u8", std::nullopt},
        {"25.0.1+8-LTS", 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(java_major_version(c.text), c.major) << c.text;
}

// For a requirement of 8 the major must be equal, so 17 is refused. For 17 a later major is
// accepted and its distance is the difference: 21 - 17 = 4.
TEST(RateJvm, AJava8GameNeedsExactlyJava8AndLaterOnesTheLeastDistance) {
    struct Case {
        std::optional<std::string> version;
        std::uint32_t required;
        bool compatible;
        std::uint32_t distance;
    } cases[] = {
        {"1.8.0_292", 8, true, 0}, {"17.0.1", 8, false, 0},     {"1.7.0_80", 8, false, 0},
        {"17.0.1", 17, true, 0},   {"21.0.2", 17, true, 4},     {"22", 17, true, 5},
        {"16.0.2", 17, false, 0},  {"1.8.0_292", 17, false, 0}, {std::nullopt, 17, false, 0},
        {"9-ea", 9, false, 0},     {"1.6.0", 6, true, 0},       {"21", 21, true, 0},
    };
    for (const auto& c : cases) {
        JvmRecord record;
        record.version = c.version;
        // A leftover value that rate_jvm must overwrite: incompatible rows expect 0, so a path
        // that forgets the field shows up as 99.
        record.distance = 99;
        rate_jvm(record, c.required);
        EXPECT_EQ(record.compatible, c.compatible)
            << c.version.value_or("-") << " for " << c.required;
        EXPECT_EQ(record.distance, c.distance) << c.version.value_or("-") << " for " << c.required;
    }
}

// The search stops at the first entry with a Java version, even one without a component: {nullopt,
// 17} before {"x", 8} gives 17 with the default name for 17, not x. For 18 there is no default, so
// the component stays empty. Without any Java version the result is 8 and jre-legacy.
TEST(JvmRequirement, TheFirstVersionWithJavaVersionDecides) {
    auto entry = [](std::optional<VersionJavaVersion> java) {
        HierarchyEntry out;
        out.metadata.java_version = std::move(java);
        return out;
    };
    struct Case {
        std::vector<HierarchyEntry> hierarchy;
        std::uint32_t major;
        std::optional<std::string> component;
    } cases[] = {
        {{entry(std::nullopt), entry(VersionJavaVersion{"java-runtime-gamma", 17})},
         17,
         "java-runtime-gamma"},
        {{entry(VersionJavaVersion{std::nullopt, 17}), entry(VersionJavaVersion{"x", 8})},
         17,
         "java-runtime-gamma"},
        {{entry(VersionJavaVersion{std::nullopt, 18})}, 18, std::nullopt},
        {{entry(VersionJavaVersion{"custom", 21})}, 21, "custom"},
        {{entry(std::nullopt)}, 8, "jre-legacy"},
        {{}, 8, "jre-legacy"},
    };
    for (const auto& c : cases) {
        auto requirement = jvm_requirement(c.hierarchy);
        EXPECT_EQ(requirement.major_version, c.major);
        EXPECT_EQ(requirement.component, c.component);
    }
}

TEST(DefaultJvmComponent, NamesTheVendorsRuntimeOfEachKnownMajorVersion) {
    EXPECT_EQ(default_jvm_component(8), "jre-legacy");
    EXPECT_EQ(default_jvm_component(16), "java-runtime-alpha");
    EXPECT_EQ(default_jvm_component(17), "java-runtime-gamma");
    EXPECT_EQ(default_jvm_component(21), "java-runtime-delta");
    EXPECT_EQ(default_jvm_component(25), "java-runtime-epsilon");
    // Lookup is exact, not nearest: 18 does not fall back to the name for 17.
    for (std::uint32_t other : {0u, 7u, 9u, 11u, 18u, 22u, 24u})
        EXPECT_EQ(default_jvm_component(other), std::nullopt) << other;
}

TEST(SplitSearchPath, SplitsByTheSystemsRules) {
#ifdef _WIN32
    // Quotes are stripped but do not protect a semicolon, so "C:\b;c" becomes two entries. Empty
    // pieces vanish.
    EXPECT_EQ(detail::split_search_path("C:\\a;\"C:\\b;c\";;D:\\d;"),
              (std::vector<std::string>{"C:\\a", "C:\\b", "c", "D:\\d"}));
#else
    // The empty pieces between two colons and after the last one are dropped, while a relative
    // entry is kept.
    EXPECT_EQ(detail::split_search_path("/usr/bin::/opt/java/bin:rel:"),
              (std::vector<std::string>{"/usr/bin", "/opt/java/bin", "rel"}));
#endif
    EXPECT_TRUE(detail::split_search_path("").empty());
}

}  // namespace
}  // namespace windlass::base
