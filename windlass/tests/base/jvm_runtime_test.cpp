/*
 * Publishes a small Java runtime on a test server, lets the installer work from it, and checks the
 * folders, the queued downloads, the collected links and the returned record. File contents come
 * first, then a manifest quoting their digests, then an index quoting the manifest's digest, so a
 * test has to publish in that order. run() drives the installer and leaves the queued files in
 * batch_ for the test to inspect. Reported numbers and request counts show how far an install got
 * before it stopped. A table test covers the rule for link targets without a server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/jvm_manifest.hpp"
#include "base/jvm_runtime.hpp"
#include "base/vendor.hpp"
#include "download/handler.hpp"
#include "vendor_fixture.hpp"

namespace windlass::base::test {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view kIndexPath =
    "/meta/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// One runtime's file manifest: directories, files with their content, links.
struct RuntimeFixture {
    std::vector<std::string> directories;
    // Keyed by the path below the runtime's folder; assigning to a path already present replaces
    // its content.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> links;  // path -> target
};

class VendorRuntime : public VendorTest {
  protected:
    // Publishes the files and the manifest; gives the manifest's text.
    std::string publish_runtime(const RuntimeFixture& runtime, std::string_view name) {
        // The text is built by hand so that its exact bytes are known: the index must state the
        // SHA-1 and size of precisely this string.
        std::string out = "{\"files\":{";
        bool first = true;
        // Appends one member of the "files" object. `first` is captured by reference and shared by
        // the three loops below, so the commas stay right even when one of the lists is empty.
        auto member = [&](const std::string& path, const std::string& body) {
            if (!first) out += ',';
            first = false;
            out += test_support::json_text(path) + ":" + body;
        };
        for (const auto& dir : runtime.directories)
            member(dir, "{\"type\":\"directory\"}");
        for (const auto& [path, content] : runtime.files) {
            // The digest is part of the address, so files of different content never collide under
            // one runtime name.
            const std::string url =
                publish("/runtime/" + std::string(name) + "/" + sha1_hex_of(content), content);
            // Digest and size are computed from the content that was just published, for example
            // size 7 for "MZ java", so an undamaged download matches its description.
            member(path,
                   "{\"type\":\"file\",\"executable\":false,\"downloads\":{\"raw\":{\"sha1\":\"" +
                       sha1_hex_of(content) + "\",\"size\":" + std::to_string(content.size()) +
                       ",\"url\":" + test_support::json_text(url) + "}}}");
        }
        // Targets are written exactly as given, neither resolved nor checked, so that a test can
        // also describe a link that leads out of the runtime.
        for (const auto& [path, target] : runtime.links)
            member(path, "{\"type\":\"link\",\"target\":" + test_support::json_text(target) + "}");
        out += "}}";
        publish("/manifests/" + std::string(name) + ".json", out);
        return out;
    }

    // Digest and size come from the text passed in, not from what the address serves. That lets a
    // test describe one manifest and serve another.
    static std::string variant(const std::string& manifest_url, std::string_view manifest,
                               std::string_view version) {
        return "{\"availability\":{\"group\":1,\"progress\":100},\"manifest\":{\"sha1\":\"" +
               sha1_hex_of(manifest) + "\",\"size\":" + std::to_string(manifest.size()) +
               ",\"url\":" + test_support::json_text(manifest_url) + "},\"version\":{\"name\":\"" +
               std::string(version) + "\",\"released\":\"2023-07-18T12:00:00+00:00\"}}";
    }

    // The index: "windows-x64" (unless left out) with the component and an empty
    // "jre-legacy", and another platform that must not be used.
    void publish_index(const std::string& component, std::string_view manifest,
                       bool with_platform = true) {
        // The address is fixed, so a manifest is found through this index only if it was published
        // under the name "gamma".
        const std::string entry =
            variant(server().url("/manifests/gamma.json"), manifest, "17.0.8");
        // The linux entry offers the same component at an address of its own. A request there
        // would show that the wrong platform was taken.
        std::string platforms = "\"linux\":{" + test_support::json_text(component) + ":[" +
                                variant(server().url("/manifests/wrong.json"), "x", "0") + "]}";
        // The empty list makes "jre-legacy" a component the index knows but has no variant for,
        // which is a different case from a name it lacks altogether.
        if (with_platform) {
            platforms += ",\"windows-x64\":{" + test_support::json_text(component) + ":[" + entry +
                         "],\"jre-legacy\":[]}";
        }
        publish(kIndexPath, "{" + platforms + "}");
    }

    // Numbers and batch are reset first, so what a test reads afterwards belongs to this call
    // alone. The result has three outcomes: an error if the install failed, an empty optional if
    // the runtime is unavailable, and otherwise a record. Disk contents and request counts are not
    // reset here.
    std::expected<std::optional<JvmRecord>, BaseError> run(std::string_view component) {
        handler_.numbers.clear();
        batch_ = download::Batch();
        return install_mojang_jvm(installer_, handler_, component, batch_);
    }

    // Only right for tests that install the gamma component.
    fs::path runtime_dir() const { return installer_.jvm_root / "java-runtime-gamma"; }

    download::Batch batch_;
    // Both links stay inside: the first goes up from legal/java.desktop to legal and down into
    // java.base. Note that legal/java.desktop is not listed as a directory, although a link
    // belongs there.
    const RuntimeFixture gamma_{
        {"bin", "legal", "legal/java.base", "lib"},
        {{"bin/javaw.exe", "MZ java"},
         {"lib/modules", "the modules"},
         {"legal/java.base/LICENSE", "GPL"}},
        {{"legal/java.desktop/LICENSE", "../java.base/LICENSE"}, {"lib/again", "./modules"}}};
};

// Two installs with the download of the batch between them; the second one shows that the first
// left everything needed on disk.
TEST_F(VendorRuntime, InstallsFromTheIndexAndTheManifestAndQueuesTheFiles) {
    const std::string manifest = publish_runtime(gamma_, "gamma");
    publish_index("java-runtime-gamma", manifest);
    auto result = run("java-runtime-gamma");
    ASSERT_TRUE(result) << result.error().display();
    // The first check rules out an error, this one the empty optional that means "unavailable";
    // only then may the record be dereferenced.
    ASSERT_TRUE(*result);
    const JvmRecord& record = **result;
    EXPECT_EQ(record.file, runtime_dir() / "bin" / "javaw.exe");
    EXPECT_EQ(record.version, "17.0.8");
    EXPECT_TRUE(record.compatible);
    // Only progress reports: two single downloads, the index and the manifest.
    EXPECT_EQ(handler_.steps().size(), 0u);
    EXPECT_GE(handler_.progress_count(), 4u);
    EXPECT_EQ(requests(kIndexPath), 1);
    EXPECT_EQ(requests("/manifests/gamma.json"), 1);
    EXPECT_EQ(requests("/manifests/wrong.json"), 0);
    // The copy sits beside the runtime's folder, not in it, and must equal the served text byte
    // for byte.
    EXPECT_EQ(read_file(installer_.jvm_root / "java-runtime-gamma.json"), manifest);

    // The folders exist before anything from the batch is downloaded, so making them is the
    // installer's own work.
    for (const auto& dir : gamma_.directories)
        EXPECT_TRUE(fs::is_directory(runtime_dir() / dir)) << dir;
    // Three files and nothing else: a link that got into the batch would raise the count.
    ASSERT_EQ(batch_.len(), 3u);
    // Indexed by path, so the checks do not depend on the order in which the files were queued.
    std::map<fs::path, const download::Entry*> queued;
    for (const auto& entry : batch_.entries())
        queued[entry.core.file] = &entry;
    for (const auto& [path, content] : gamma_.files) {
        // Must be an assertion: for an absent path operator[] would insert a null pointer, and the
        // next line would read through it.
        ASSERT_TRUE(queued.contains(runtime_dir() / path)) << path;
        EXPECT_EQ(queued[runtime_dir() / path]->expected_size, content.size());
        EXPECT_EQ(queued[runtime_dir() / path]->expected_sha1, digest::sha1_of(content));
    }
    // Links are only collected, each with its target as the manifest gives it.
    ASSERT_TRUE(record.links);
    std::map<fs::path, std::string> links;
    for (const auto& link : *record.links)
        links[link.file] = link.target;
    // Together with the count, the lookups are exact: operator[] gives an empty string for an
    // absent link, which then fails the comparison.
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(links[runtime_dir() / "legal/java.desktop/LICENSE"], "../java.base/LICENSE");
    EXPECT_EQ(links[runtime_dir() / "lib/again"], "./modules");
    EXPECT_FALSE(fs::exists(runtime_dir() / "lib/again"));

    // Fetches the queued files from the test server, so that the next install finds them with the
    // right sizes and digests.
    download::NullDownloadHandler quiet;
    auto downloaded = batch_.download(quiet);
    ASSERT_TRUE(downloaded && downloaded->errors.empty());

    // Complete on disk: nothing queued, the manifest not fetched again.
    result = run("java-runtime-gamma");
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(batch_.len(), 0u);
    EXPECT_EQ(requests("/manifests/gamma.json"), 1);
}

TEST_F(VendorRuntime, ADamagedFileOfTheRightSizeIsQueuedOnlyWhenDigestsAreChecked) {
    const std::string manifest = publish_runtime(gamma_, "gamma");
    publish_index("java-runtime-gamma", manifest);
    for (const auto& [path, content] : gamma_.files)
        write_file(runtime_dir() / path, content);
    // Both texts are 11 bytes long, so the size agrees with the manifest and only the digest can
    // tell them apart.
    write_file(runtime_dir() / "lib/modules", "THE MODULES");
    // Nothing is downloaded between the passes, so the damaged file is still in place when the
    // digests are checked.
    for (bool check : {false, true}) {
        installer_.check_jvm_digests = check;
        auto result = run("java-runtime-gamma");
        ASSERT_TRUE(result) << result.error().display();
        ASSERT_EQ(batch_.len(), check ? 1u : 0u);
        if (check) {
            EXPECT_EQ(batch_.entries()[0].core.file, runtime_dir() / "lib/modules");
        }
    }
}

TEST_F(VendorRuntime, AnAbsentPlatformOrComponentMakesTheRuntimeUnavailable) {
    const std::string manifest = publish_runtime(gamma_, "gamma");
    publish_index("java-runtime-gamma", manifest, false);
    auto result = run("java-runtime-gamma");
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_FALSE(*result);
    // A missing platform is reported as 24, a missing or empty component as 25 below. The caller
    // gets the same empty optional for both.
    EXPECT_THAT(handler_.steps(), ElementsAre(24));

    publish_index("java-runtime-gamma", manifest);
    // The first name appears nowhere in the index, the second has an empty list of variants.
    for (std::string component : {"java-runtime-delta", "jre-legacy"}) {
        result = run(component);
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_FALSE(*result) << component;
        EXPECT_THAT(handler_.steps(), ElementsAre(25)) << component;
    }
    EXPECT_EQ(requests("/manifests/gamma.json"), 0);
}

// The names cover climbing, both separators, drive and colon forms, the dot names, a Windows
// device name and the empty name. Each ends like an unknown component, with 25 and no error.
TEST_F(VendorRuntime, AComponentThatIsNotOnePlainNameIsNeverJoinedToAPath) {
    // Even when the index offers it.
    for (std::string component : {"../escape", "a/b", "a\\b", "C:x", "..", ".", "CON", "x:y", ""}) {
        const std::string manifest = publish_runtime(gamma_, "gamma");
        // The index is rebuilt around each name, so a plain lookup would find it and the 25 has to
        // come from the name itself.
        publish_index(component, manifest);
        auto result = run(component);
        ASSERT_TRUE(result) << component << ": " << result.error().display();
        EXPECT_FALSE(*result) << component;
        EXPECT_THAT(handler_.steps(), ElementsAre(25)) << component;
        EXPECT_EQ(batch_.len(), 0u);
    }
    EXPECT_EQ(requests("/manifests/gamma.json"), 0);
    // Looks for what "../escape" would leave behind if joined: a runtime folder and, as for gamma,
    // a manifest copy with ".json" added.
    EXPECT_FALSE(fs::exists(installer_.main_root / "escape"));
    EXPECT_FALSE(fs::exists(installer_.main_root / "escape.json"));
}

TEST_F(VendorRuntime, AHostileLinkIsRefusedBeforeAnythingIsLinked) {
    RuntimeFixture hostile = gamma_;
    // Counted from legal/java.base, the first two ".." reach the runtime's root and the third
    // leaves it. The other links are good, so one bad link is enough to fail the install.
    hostile.links["legal/java.base/passwd"] = "../../../etc/passwd";
    publish_index("java-runtime-gamma", publish_runtime(hostile, "gamma"));
    auto result = run("java-runtime-gamma");
    ASSERT_FALSE(result);
    const auto* internal = result.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr) << result.error().display();
    // The origin gives the target as the manifest writes it and the link's full path on disk.
    EXPECT_EQ(internal->origin, "hard link: ../../../etc/passwd, to: " +
                                    platform::path_text(runtime_dir() / "legal/java.base/passwd"));
    EXPECT_EQ(internal->error.display(), "link target leaves the runtime directory");
}

TEST_F(VendorRuntime, AManifestPathThatLeavesTheRuntimeEndsTheInstall) {
    RuntimeFixture hostile = gamma_;
    // The content is published too, so the file could be fetched; only its path is at fault.
    hostile.files["../../evil.dll"] = "evil";
    publish_index("java-runtime-gamma", publish_runtime(hostile, "gamma"));
    auto result = run("java-runtime-gamma");
    ASSERT_FALSE(result);
    const auto* internal = result.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr) << result.error().display();
    // The path is reported as the manifest writes it, not joined to the runtime's folder.
    EXPECT_EQ(internal->origin, "../../evil.dll");
    EXPECT_EQ(internal->error.display(), "path is not relative or contains unsafe components");
}

TEST_F(VendorRuntime, DocumentFailuresEndTheInstall) {
    // No index at all.
    auto result = run("java-runtime-gamma");
    ASSERT_FALSE(result);
    const auto* failed = result.error().get_if<BaseError::Download>();
    ASSERT_NE(failed, nullptr) << result.error().display();
    // The index is a single download, so the one failed position is 0.
    EXPECT_THAT(failed->batch.errors, ElementsAre(0));

    // An index that is not one: the cached copy is the origin.
    publish(kIndexPath, "{\"windows-x64\":[]}");
    result = run("java-runtime-gamma");
    ASSERT_FALSE(result);
    // An array stands where the platform's components should be an object. The download itself
    // succeeded, hence a different kind of error from the one above.
    const auto* internal = result.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr) << result.error().display();
    EXPECT_EQ(internal->origin,
              platform::path_text(download::cached_file_path(jvm_meta_manifest_url(installer_))));

    // A manifest whose download does not match the index's description.
    publish_index("java-runtime-gamma", "a manifest the server does not have");
    // Well-formed, but neither the size nor the digest is the one the index states, so it counts
    // as a failed download.
    publish("/manifests/gamma.json", "{\"files\":{}}");
    result = run("java-runtime-gamma");
    ASSERT_FALSE(result);
    ASSERT_NE(result.error().get_if<BaseError::Download>(), nullptr) << result.error().display();
}

// Targets start from the folder that holds the link. From a/b/c, "../../x/y" gives a/x/y and stays
// inside; from a, "b/../../../x" goes to a/b, back to a, to the root and then out.
TEST(JvmLinkStaysInside, ResolvesTheTargetAgainstTheLinksFolder) {
    struct Case {
        std::string_view link, target;
        // The root itself does not count as inside: ".." from lib is refused, while "." is
        // accepted.
        bool inside;
    } cases[] = {
        {"legal/java.desktop/LICENSE", "../java.base/LICENSE", true},
        {"lib/again", "./modules", true},
        {"lib/again", "modules", true},
        {"a/b/c/link", "../../x/y", true},
        {"a\\b\\link", "..\\x", true},
        {"lib/link", "../bin/javaw.exe", true},
        {"legal/java.base/passwd", "../../../etc/passwd", false},
        {"link", "../x", false},
        {"lib/link", "..", false},
        {"lib/link", "../..", false},
        {"lib/link", "/etc/passwd", false},
        {"lib/link", "\\Windows\\win.ini", false},
        {"lib/link", "C:\\Windows\\win.ini", false},
        {"lib/link", "C:x", false},
        {"lib/link", "x::$DATA", false},
        {"lib/link", "CON", false},
        {"lib/link", ".. /x", false},
        {"lib/link", "", false},
        {"lib/link", ".", true},  // the folder itself: inside, though no file
        {"a/link", "b/../../../x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jvm_link_stays_inside(c.link, c.target), c.inside)
            << c.link << " -> " << c.target;
}

// A directory of the manifest made at or below a file's path decides how that file is
// judged when the directory comes first in the walk, and not when it comes after it.
TEST_F(VendorRuntime, AFileIsJudgedAfterTheDirectoriesBeforeIt) {
    // With digests on, judging a path that exists means reading it, and that is what fails when a
    // folder stands there.
    installer_.check_jvm_digests = true;
    for (bool directory_first : {true, false}) {
        RuntimeFixture runtime = gamma_;
        std::string name;
        // The order of the walk cannot be set directly, so new names are tried until the wanted
        // order turns up. The limit turns an endless search into a failed test.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 1000);
            name = "d" + std::to_string(attempt);
            // The pair clashes on purpose: making "d0/sub" turns "d0" into a folder, while "d0" is
            // also listed as a file.
            runtime.directories.push_back(name + "/sub");
            runtime.files[name] = "file under a folder's name";
            const std::string text = publish_runtime(runtime, "gamma");
            // The order that counts is that of the parsed manifest. The text is no guide, since it
            // lists the directories first.
            json::MemoryStream stream(text);
            auto manifest = read_jvm_manifest(stream);
            ASSERT_TRUE(manifest);
            std::vector<std::string> order;
            for (const auto& [path, file] : manifest->files)
                order.push_back(path);
            const auto at = [&](const std::string& path) {
                return std::find(order.begin(), order.end(), path) - order.begin();
            };
            // With the folder at position 4 and the file at 2 the comparison is false, which suits
            // only the second pass. The index is published only now because it has to describe the
            // manifest finally chosen.
            if ((at(name + "/sub") < at(name)) == directory_first) {
                publish_index("java-runtime-gamma", text);
                break;
            }
            // Takes the rejected pair out again, so the manifest in use holds a single clash.
            runtime.directories.pop_back();
            runtime.files.erase(name);
        }
        // Leftovers of the first pass could decide the second one, so the folder and the manifest
        // copy both go. On the first pass there is nothing to remove.
        std::error_code ignored;
        fs::remove_all(runtime_dir(), ignored);
        fs::remove(installer_.jvm_root / "java-runtime-gamma.json", ignored);

        auto result = run("java-runtime-gamma");
        if (directory_first) {
            // The folder is there when the file is read: it cannot be.
            ASSERT_FALSE(result);
            const auto* internal = result.error().get_if<BaseError::Internal>();
            ASSERT_NE(internal, nullptr) << result.error().display();
            EXPECT_EQ(internal->origin, "check file: " + platform::path_text(runtime_dir() / name));
        } else {
            // Missing when judged: queued, and the folder made afterwards.
            ASSERT_TRUE(result) << result.error().display();
            // The three gamma files are queued as well, so the entry is searched for, not taken by
            // position.
            bool queued = false;
            for (const auto& entry : batch_.entries())
                queued = queued || entry.core.file == runtime_dir() / name;
            EXPECT_TRUE(queued);
            EXPECT_TRUE(fs::is_directory(runtime_dir() / name / "sub"));
        }
    }
}

}  // namespace
}  // namespace windlass::base::test
