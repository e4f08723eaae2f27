/*
 * Checks how a mod lock is read and how the client's mods are picked from it, on small texts built
 * here and on the lock file the repository carries. Text goes into read_lock, which gives a lock
 * or an error with a text and a position; the mods of a good lock go on to client_side_mods, which
 * gives a map from file name to mod. The repository's file is checked both as parsed data, against
 * a fixed table of names and sides, and as raw bytes, for its layout.
 */
#include "main/mod_lock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorvale {
namespace {

using ::testing::HasSubstr;

// Binary mode keeps CR LF as stored, which the layout check relies on. A file that cannot be
// opened gives an empty string, not an error.
std::string file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file name of the community's modpack with its side.
const std::map<std::string, std::string>& pack_sides() {
    // Built once and returned by reference, so an iterator from one call may be compared with
    // end() from another, as the pack check does.
    static const std::map<std::string, std::string> sides = [] {
        std::map<std::string, std::string> out;
        for (const char* name : {
                 "alexscaves-2.0.2.jar",
                 "alexsmobs-1.22.9.jar",
                 "amendments-1.20-2.2.6.jar",
                 "appliedenergistics2-forge-15.4.12.jar",
                 "architectury-9.2.14-forge.jar",
                 "artifacts-forge-9.5.19.jar",
                 "athena-forge-1.20.1-3.1.2.jar",
                 "balm-forge-1.20.1-7.3.44.jar",
                 "BrewinAndChewin-1.20.1-3.2.1.jar",
                 "carryon-forge-1.20.1-2.1.2.7.jar",
                 "chipped-forge-1.20.1-3.0.7.jar",
                 "citadel-2.6.3-1.20.1.jar",
                 "cloth-config-11.1.136-forge.jar",
                 "Clumps-forge-1.20.1-12.0.0.4.jar",
                 "comforts-forge-6.4.0+1.20.1.jar",
                 "cookingforblockheads-forge-1.20.1-16.0.16.jar",
                 "create-1.20.1-6.0.8.jar",
                 "createaddition-1.20.1-1.3.3.jar",
                 "createdeco-2.0.3-1.20.1-forge.jar",
                 "curios-forge-5.14.1+1.20.1.jar",
                 "Delightful-1.20.1-3.8.1.jar",
                 "diet-forge-2.1.1+1.20.1.jar",
                 "dungeons-and-taverns-3.0.3.f.jar",
                 "FarmersDelight-1.20.1-1.3.4.jar",
                 "farmersrespite-1.20.1-2.1.2.jar",
                 "ferritecore-6.0.1-forge.jar",
                 "geckolib-forge-1.20.1-4.8.5.jar",
                 "GlitchCore-forge-1.20.1-0.0.1.1.jar",
                 "gravestone-forge-1.20.1-1.0.35.jar",
                 "guideme-20.1.15.jar",
                 "handcrafted-forge-1.20.1-3.0.6.jar",
                 "iaie-1.2-1.20.1.jar",
                 "immersive_aircraft-1.5.0+1.20.1-forge.jar",
                 "ImmersiveEngineering-1.20.1-10.2.0-183.jar",
                 "Jade-1.20.1-Forge-11.13.3.jar",
                 "journeymap-forge-1.20.1-6.0.8.jar",
                 "kotlinforforge-4.12.0-all.jar",
                 "modernfix-forge-5.28.0+mc1.20.1.jar",
                 "moonlight-1.20-2.16.39-forge.jar",
                 "mowziesmobs-1.8.2.jar",
                 "nethersdelight-1.20.1-4.0.jar",
                 "PuzzlesLib-v8.1.36-1.20.1-Forge.jar",
                 "resourcefullib-forge-1.20.1-2.1.29.jar",
                 "SereneSeasons-forge-1.20.1-9.1.0.3.jar",
                 "sliceanddice-forge-3.6.0.jar",
                 "smallships-2.0.2-forge-1.20.1.jar",
                 "sophisticatedbackpacks-1.20.1-3.26.21.2256.jar",
                 "sophisticatedcore-1.20.1-1.5.37.2488.jar",
                 "sophisticatedstorage-1.20.1-1.5.19.2243.jar",
                 "Steam_Rails-1.7.3+forge-mc1.20.1.jar",
                 "StorageDrawers-forge-1.20.1-12.15.1.jar",
                 "supplementaries-1.20-3.1.45-forge.jar",
                 "VisualWorkbench-v8.0.1-1.20.1-Forge.jar",
                 "waystones-forge-1.20.1-14.1.21.jar",
                 "YungsApi-1.20-Forge-4.0.6.jar",
                 "YungsBetterDungeons-1.20-Forge-4.0.4.jar",
                 "YungsBetterMineshafts-1.20-Forge-4.0.4.jar",
                 "YungsBetterStrongholds-1.20-Forge-4.0.3.jar",
             }) {
            // emplace ignores a name that is already there, so a name listed twice would show up
            // as a total below 77.
            out.emplace(name, "both");
        }
        for (const char* name : {
                 "AmbientSounds_FORGE_v6.3.11_mc1.20.1.jar",
                 "appleskin-forge-mc1.20.1-2.5.1.jar",
                 "CreativeCore_FORGE_v2.12.42_mc1.20.1.jar",
                 "embeddium-0.3.31+mc1.20.1.jar",
                 "entityculling-forge-1.12.2-mc1.20.1.jar",
                 "jei-1.20.1-forge-15.56.0.205.jar",
                 "make_bubbles_pop-0.3.0-forge-mc1.19.4-1.20.4.jar",
                 "notenoughanimations-forge-1.12.7-mc1.20.1.jar",
                 "ObsidianUI-forge-0.2.3+mc1.20.1.jar",
                 "oculus-mc1.20.1-1.8.0.jar",
                 "particlerain-4.0.4+1.20.1-forge.jar",
                 "Presence Footsteps [FORGE] 1.0.0.jar",
                 "Resourcify (1.20.1-forge)-1.8.7.jar",
                 "RyoamicLights-forge-0.2.3+mc1.20.1.jar",
                 "SnowFlakes 1_20_1-2.0.jar",
                 "sound-physics-remastered-forge-1.20.1-1.5.1.jar",
                 "visuality-forge-2.2.0.jar",
             }) {
            out.emplace(name, "client");
        }
        out.emplace("Chunky-1.3.146.jar", "server");
        out.emplace("spark-1.10.53-forge.jar", "server");
        return out;
    }();
    return sides;
}

// Empty text passes too, so callers check the length separately.
bool is_lower_hex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The check CI runs on the lock the repository carries.
TEST(RepositoryModLock, IsTheCommunitysPack) {
    // 58 mods for both sides, 17 for the client and 2 for the server.
    ASSERT_EQ(pack_sides().size(), 77u);
    std::string bytes = file_bytes(QUORVALE_REPOSITORY_MOD_LOCK);
    ASSERT_FALSE(bytes.empty());
    auto lock = read_lock(bytes);
    ASSERT_TRUE(lock) << lock.error().text();
    EXPECT_EQ(lock->minecraft, "1.20.1");
    EXPECT_EQ(lock->loader, "forge");
    // The loop below would pass without checking anything on an empty list.
    EXPECT_FALSE(lock->mods.empty());
    std::set<std::string> names;
    for (const LockedMod& mod : lock->mods) {
        SCOPED_TRACE(mod.filename);
        EXPECT_TRUE(mod.url.starts_with("https://")) << mod.url;
        EXPECT_EQ(mod.url.find_first_of(" \t\r\n"), std::string::npos) << mod.url;
        // SHA-512 gives 64 bytes, written as 128 hex digits; capitals are refused so that a digest
        // has one spelling.
        EXPECT_EQ(mod.hashes.sha512.size(), 128u);
        EXPECT_TRUE(is_lower_hex(mod.hashes.sha512)) << mod.hashes.sha512;
        EXPECT_TRUE(names.insert(mod.filename).second) << "repeated";
        auto known = pack_sides().find(mod.filename);
        // Stops here because the next line reads through the iterator. A mod added to the lock
        // needs an entry in the table as well.
        ASSERT_NE(known, pack_sides().end()) << "not a mod of the pack";
        EXPECT_EQ(mod.side, known->second);
    }
}

// Two spaces a level, CR LF after every line (the last brace too), keys in their order.
TEST(RepositoryModLock, KeepsItsLayout) {
    std::string bytes = file_bytes(QUORVALE_REPOSITORY_MOD_LOCK);
    ASSERT_TRUE(bytes.ends_with("}\r\n"));
    std::vector<std::string> lines;
    // Cuts one line per pass. For "{\r\n" at the start, at is 0 and end is 2, bytes[1] must be the
    // CR, the line kept is "{" and at moves on to 3.
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        // A bare LF would make end equal to at, and end - 1 would then point before the line, or
        // wrap round at the start of the file.
        ASSERT_GT(end, at);
        ASSERT_EQ(bytes[end - 1], '\r') << "line " << lines.size() + 1;
        lines.push_back(bytes.substr(at, end - 1 - at));
        at = end + 1;
    }
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "{");
    EXPECT_EQ(lines[1], "  \"format\": 1,");
    EXPECT_EQ(lines[2], "  \"minecraft\": \"1.20.1\",");
    EXPECT_EQ(lines[3], "  \"loader\": \"forge\",");
    EXPECT_EQ(lines[4], "  \"mods\": [");
    const std::vector<std::string> mod_keys = {
        "project_id", "version_id", "name", "version_number", "side",
        "group",      "filename",   "url",  "size",           "hashes"};
    // Index of the key expected next. It goes back to 0 after "hashes", so a last mod that lacks
    // keys leaves it above 0 at the end.
    std::size_t next = 0;
    for (const std::string& line : lines) {
        std::size_t indent = line.find_first_not_of(' ');
        // A blank line, or one of spaces alone, is refused.
        ASSERT_NE(indent, std::string::npos);
        EXPECT_EQ(indent % 2, 0u) << line;
        // Six spaces is the level of a mod's own keys: the list sits at 2 and its mods at 4. Keys
        // of a nested object lie deeper, and the brace that closes one has no quote, so neither
        // moves next.
        if (indent == 6 && line[6] == '"') {
            EXPECT_TRUE(line.starts_with("      \"" + mod_keys[next] + "\": ")) << line;
            next = (next + 1) % mod_keys.size();
        }
    }
    EXPECT_EQ(next, 0u);
}

// Compares bytes, not parsed locks, so a changed line end in the embedded copy fails even if it
// would read the same.
TEST(EmbeddedModLock, IsTheBuildsLockFile) {
    EXPECT_EQ(embedded_mod_lock(), file_bytes(QUORVALE_BUILD_MOD_LOCK));
}

// A mod in good form that the refused cases change in one place; with_mod searches for its exact
// spelling, spaces included.
const char* const kMod =
    R"({"side": "client", "filename": "a.jar", "url": "https://h/a.jar", "size": 3,)"
    R"( "hashes": {"sha512": "ab"}})";

// An empty argument gives "mods": [], which must read cleanly for the cases with trailing text to
// get as far as that text.
std::string lock_with(std::string_view mods) {
    return std::string(R"({"minecraft": "1.20.1", "loader": "forge", "mods": [)") +
           std::string(mods) + "]}";
}

TEST(ReadLock, ReadsTheFieldsAndSkipsTheRest) {
    // Unknown keys are mixed in with nested values and nulls, the known keys stand in another
    // order than in the repository's file, and blank space surrounds the object.
    auto lock = read_lock(
        "\r\n {\"format\": 1, \"loader\": \"forge\", \"extra\": [[{\"x\": [1, {\"y\": null}]}]],"
        " \"mods\": [{\"project_id\": null, \"group\": {\"a\": [true]}, \"side\": \"both\","
        " \"filename\": \"Presence Footsteps [FORGE] 1.0.0.jar\", \"url\": \"https://h/p\","
        " \"size\": 18446744073709551615, \"hashes\": {\"sha1\": null, \"sha512\": \"ff\"}}],"
        " \"minecraft\": \"1.20.1\"}\r\n");
    ASSERT_TRUE(lock) << lock.error().text();
    EXPECT_EQ(lock->minecraft, "1.20.1");
    EXPECT_EQ(lock->loader, "forge");
    ASSERT_EQ(lock->mods.size(), 1u);
    const LockedMod& mod = lock->mods[0];
    EXPECT_EQ(mod.side, "both");
    EXPECT_EQ(mod.filename, "Presence Footsteps [FORGE] 1.0.0.jar");
    EXPECT_EQ(mod.url, "https://h/p");
    // 2^64 - 1, the largest size that fits; one more is refused in the next test.
    EXPECT_EQ(mod.size, 18446744073709551615u);
    // Two digits are accepted, so the reader leaves the length of a digest unchecked.
    EXPECT_EQ(mod.hashes.sha512, "ff");
}

TEST(ReadLock, RefusesWhatTheRulesRefuse) {
    struct Case {
        std::string text;
        std::string message;  // a part of the reader's message
    };
    std::string mod = kMod;
    // Works on a fresh copy of the mod, so changes do not add up from case to case. If from does
    // not occur, find gives npos and replace throws.
    auto with_mod = [&](std::string_view from, std::string_view to) {
        std::string changed = mod;
        changed.replace(changed.find(from), from.size(), to);
        return lock_with(changed);
    };
    // Sizes are refused by their form as well as their range: 3.0 and 1e3 are whole numbers but
    // not written as integers. The JSON arrays in place of objects show that fields must be named,
    // not given by position.
    const std::vector<Case> cases = {
        {"", "EOF"},
        {"\xef\xbb\xbf" + lock_with(""), ""},
        {lock_with("") + " x", "trailing"},
        {lock_with("") + lock_with(""), "trailing"},
        {R"(["1.20.1", "forge", []])", "struct Lock"},
        {"null", "struct Lock"},
        {lock_with(R"(["client", "a.jar", "https://h/a", 3, {"sha512": "ab"}])"),
         "struct LockedMod"},
        {with_mod(R"({"sha512": "ab"})", R"(["ab"])"), "struct Hashes"},
        {with_mod(R"("size": 3)", R"("size": -1)"), "u64"},
        {with_mod(R"("size": 3)", R"("size": 3.0)"), "u64"},
        {with_mod(R"("size": 3)", R"("size": 1e3)"), "u64"},
        {with_mod(R"("size": 3)", R"("size": 18446744073709551616)"), "u64"},
        {with_mod(R"("size": 3)", R"("size": "3")"), "u64"},
        {with_mod(R"("side": "client",)", ""), "missing field `side`"},
        {with_mod(R"("url": "https://h/a.jar")", R"("url": null)"), "string"},
        {with_mod(R"("side": "client")", R"("side": "client", "side": "both")"),
         "duplicate field `side`"},
        {R"({"minecraft": "1.20.1", "minecraft": "1.20.1", "loader": "forge", "mods": []})",
         "duplicate field `minecraft`"},
        {R"({"minecraft": "1.20.1", "mods": []})", "missing field `loader`"},
        {R"({"minecraft": "1.20.1", "loader": "forge", "mods": {}})", "sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto lock = read_lock(c.text);
        ASSERT_FALSE(lock);
        // An empty message matches any text, so the case with a byte order mark checks just that
        // it is refused with a position.
        EXPECT_THAT(lock.error().text(), HasSubstr(c.message));
        EXPECT_TRUE(lock.error().position().has_value());
    }
}

// The size of 1 and the empty hashes are fillers; the selection tests look at side, filename and
// url.
LockedMod mod(std::string side, std::string filename, std::string url = "") {
    return LockedMod{std::move(side), std::move(filename), std::move(url), 1, {}};
}

TEST(ClientSideMods, SelectsClientAndBothInByteOrder) {
    // Sides must match exactly, so "Client" and "both " are left out along with "server". Names
    // sort by unsigned byte: capitals, then '_' (0x5F), then small letters, then 0xC3, which a
    // signed comparison would put first.
    const std::vector<LockedMod> mods = {
        mod("both", "zeta.jar"),       mod("server", "Chunky.jar"),
        mod("client", "alpha.jar"),    mod("Client", "beta.jar"),
        mod("both", "Zeta.jar"),       mod("both ", "gamma.jar"),
        mod("client", "_under.jar"),   mod("both", "Presence Footsteps [FORGE] 1.0.0.jar"),
        mod("client", "\xc3\xa9.jar"),
    };
    auto selection = client_side_mods(mods);
    std::vector<std::string> names;
    for (const auto& [name, selected] : selection) {
        EXPECT_EQ(name, selected.filename);
        names.push_back(name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Presence Footsteps [FORGE] 1.0.0.jar", "Zeta.jar",
                                        "_under.jar", "alpha.jar", "zeta.jar", "\xc3\xa9.jar"}));
}

// The server entry between the two others is not selected, so it neither takes the name nor stops
// the later "both" entry from replacing the first.
TEST(ClientSideMods, TheLaterOfOneNameWins) {
    const std::vector<LockedMod> mods = {
        mod("client", "a.jar", "https://first"),
        mod("server", "a.jar", "https://server"),
        mod("both", "a.jar", "https://second"),
        mod("both", "b.jar", "https://b"),
    };
    auto selection = client_side_mods(mods);
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_EQ(selection.at("a.jar").url, "https://second");
}

TEST(ClientSideMods, OfTheRepositoryLock) {
    auto lock = read_lock(file_bytes(QUORVALE_REPOSITORY_MOD_LOCK));
    ASSERT_TRUE(lock);
    auto selection = client_side_mods(lock->mods);
    // The count matches the map's size only while file names are unique and sides are spelled
    // exactly, which the pack check above asserts.
    std::size_t installed = 0;
    for (const LockedMod& m : lock->mods)
        installed += m.side != "server";
    EXPECT_EQ(selection.size(), installed);
    EXPECT_EQ(selection.begin()->first, "AmbientSounds_FORGE_v6.3.11_mc1.20.1.jar");
    EXPECT_EQ(selection.rbegin()->first, "waystones-forge-1.20.1-14.1.21.jar");
    EXPECT_FALSE(selection.contains("Chunky-1.3.146.jar"));
}

}  // namespace
}  // namespace quorvale
