/*
 * Runs install_assets and link_and_copy_assets against indexes and objects published on a test
 * server, and checks what ends up on disk, in the batch and in the handler's step numbers. A
 * typical test builds an IndexFixture, turns it into a version entry with publish_index, calls
 * run, downloads the queued batch and then lays the files out. The order matters: installing
 * fetches the index but merely queues the objects, so laying out needs download_batch first. Files
 * are kept between runs within a test, while the batch and the recorded numbers start afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/asset_index.hpp"
#include "base/assets.hpp"
#include "base/vendor.hpp"
#include "download/handler.hpp"
#include "vendor_fixture.hpp"

namespace windlass::base::test {
namespace {

using ::testing::ElementsAre;

// A small asset index: each name with its content, published under its digest.
struct IndexFixture {
    // Being a sorted map, it makes json() give the same text for the same content, so a later
    // json() call can be compared with the bytes that were published.
    std::map<std::string, std::string> objects;  // name -> content
    // The tests set the flags by position after the object list: {objects, true} is a virtual
    // index, {objects, false, true} one mapped to resources. Reordering these fields would
    // silently change what those tests build.
    bool virtual_ = false;
    bool map_to_resources = false;

    // A flag that is off is left out rather than written as false, so a plain index has the
    // "objects" key alone. One object "a" with the content "xyz" gives
    // {"objects":{"a":{"hash":"...","size":3}}}, the hash being the SHA-1 of "xyz".
    std::string json() const {
        std::string out = "{";
        if (virtual_) out += "\"virtual\":true,";
        if (map_to_resources) out += "\"map_to_resources\":true,";
        out += "\"objects\":{";
        bool first = true;
        for (const auto& [name, content] : objects) {
            if (!first) out += ',';
            first = false;
            // The name goes through json_text because some tests use names with a backslash, which
            // would not be valid JSON if pasted in raw.
            out += test_support::json_text(name) + ":{\"hash\":\"" + sha1_hex_of(content) +
                   "\",\"size\":" + std::to_string(content.size()) + "}";
        }
        return out + "}}";
    }
};

class Assets : public VendorTest {
  protected:
    // Publishes the index and its objects; the version names the index with its digest.
    HierarchyEntry publish_index(const IndexFixture& index, std::string id = "5") {
        // Objects are addressed by content, so two names with the same content publish the same
        // bytes at the same path.
        for (const auto& [name, content] : index.objects) {
            const std::string hex = sha1_hex_of(content);
            publish("/objects/" + hex.substr(0, 2) + "/" + hex, content);
        }
        // The text is built once, so that the size and digest put into the entry describe exactly
        // the bytes being served. A test that wants a mismatch changes the entry or the file on
        // disk afterwards.
        const std::string text = index.json();
        auto entry = version("1.20.1");
        VersionAssetIndex asset_index;
        asset_index.id = id;
        asset_index.download.url = publish("/indexes/" + id + ".json", text);
        asset_index.download.size = static_cast<std::uint32_t>(text.size());
        asset_index.download.sha1 = digest::sha1_of(text);
        entry.metadata.asset_index = asset_index;
        return entry;
    }

    // Where the object with this content belongs: objects, then the first two hex digits, then all
    // forty. The index name plays no part, so "a.ogg" and "x.json" in modern_ share one file.
    fs::path object_file(std::string_view content) const {
        const std::string hex = sha1_hex_of(content);
        return installer_.assets_root / "objects" / hex.substr(0, 2) / hex;
    }

    // Clears what the previous run recorded, so assertions after it see this run alone. The files
    // under the assets root are left as they are, which is what lets a test look at a second run
    // over a filled disk.
    std::expected<std::optional<ResolvedAssets>, BaseError> run(
        const std::vector<HierarchyEntry>& hierarchy) {
        handler_.numbers.clear();
        batch_ = download::Batch();
        return install_assets(installer_, handler_, hierarchy, batch_);
    }

    // Fetches what the last run queued. The ASSERT macros return from the enclosing function, so
    // this helper has to return void, and a failure here ends the helper but not the test that
    // called it.
    void download_batch() {
        download::NullDownloadHandler progress;
        auto result = batch_.download(progress);
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->errors.empty()) << result->debug();
    }

    download::Batch batch_;
    // Three names over two contents, so two distinct objects. Neither layout flag is set, so
    // resolving it gives no mapping.
    const IndexFixture modern_{{{"minecraft/sounds/a.ogg", "sound a"},
                                {"minecraft/sounds/b.ogg", "sound b"},
                                {"minecraft/lang/x.json", "sound a"}}};
};

// Needs no server: it checks the URLs built from the defaults of a fresh BaseInstaller. For the
// digest below, the folder part is its first two digits, "bd", and the full digest follows.
TEST(AssetObjectUrl, IsTheBaseThenTheFirstTwoDigitsThenAllForty) {
    BaseInstaller installer;
    EXPECT_EQ(installer.assets_base_url, "https://resources.download.minecraft.net/");
    const std::string hex = "bdf48ef6b5d0d23bbb02e17d04865216179f510a";
    EXPECT_EQ(asset_object_url(installer, hex),
              "https://resources.download.minecraft.net/bd/" + hex);
    EXPECT_EQ(jvm_meta_manifest_url(installer),
              "https://piston-meta.mojang.com/v1/products/java-runtime/"
              "2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json");
    EXPECT_EQ(library_url(installer, "a/b/1/b-1.jar"),
              "https://libraries.minecraft.net/a/b/1/b-1.jar");
}

TEST_F(Assets, WithoutAnIndexAnywhereNothingHappens) {
    // Success with nothing resolved: the outer expected holds a value and the optional inside it
    // is empty, so the two are checked separately. Step 17 alone is reported, where a run that
    // finds an index reports 18, 19 and 20.
    auto result = run({version("a"), version("b")});
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_FALSE(*result);
    EXPECT_THAT(handler_.numbers, ElementsAre(17));
}

TEST_F(Assets, TheIndexIsFetchedAtOnceAndEachDistinctObjectQueuedOnce) {
    auto entry = publish_index(modern_);
    // The child names no assets of its own, so the search has to go on to the entry after it.
    auto result = run({version("child"), entry});
    ASSERT_TRUE(result) << result.error().display();
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->index_id, "5");
    EXPECT_FALSE((*result)->mapping);
    EXPECT_FALSE((*result)->map_to_resources);
    EXPECT_EQ(requests("/indexes/5.json"), 1);
    EXPECT_TRUE(fs::is_regular_file(installer_.assets_root / "indexes" / "5.json"));
    EXPECT_THAT(handler_.steps(), ElementsAre(18, 19, 20));
    EXPECT_GE(handler_.progress_count(), 2u);  // at least before and after the index download

    // "sound a" is named twice but checked and queued once.
    ASSERT_EQ(batch_.len(), 2u);
    // Looks entries up by URL, so this test does not depend on the queue's order. The pointers
    // lead into batch_, which stays unchanged until the loop below is done.
    std::map<std::string, const download::Entry*> by_url;
    for (const auto& queued : batch_.entries())
        by_url[queued.core.url] = &queued;
    for (std::string content : {"sound a", "sound b"}) {
        const std::string hex = sha1_hex_of(content);
        const std::string url = server().url("/objects/" + hex.substr(0, 2) + "/" + hex);
        ASSERT_TRUE(by_url.contains(url)) << url;
        EXPECT_EQ(by_url[url]->core.file, object_file(content));
        EXPECT_EQ(by_url[url]->expected_size, content.size());
        EXPECT_EQ(by_url[url]->expected_sha1, digest::sha1_of(content));
    }
    // The objects must really be on disk before the second run, or they would be queued again.
    download_batch();
    EXPECT_EQ(read_file(object_file("sound b")), "sound b");

    // Everything is on disk now: nothing is fetched or queued again.
    result = run({version("child"), entry});
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(batch_.len(), 0u);
    EXPECT_EQ(requests("/indexes/5.json"), 1);
    EXPECT_EQ(handler_.progress_count(), 0u);
    // Neither layout folder exists for an index that asks for none.
    ASSERT_TRUE(link_and_copy_assets(installer_.main_root, **result));
    // Laying out still succeeds without a mapping; it just creates nothing.
    EXPECT_FALSE(fs::exists(installer_.assets_root / "virtual"));
    EXPECT_FALSE(fs::exists(installer_.main_root / "resources"));
}

// With digests off, the size is the sole evidence: "sound B" has 7 bytes like "sound b" and
// passes. With digests on, it is queued. Nothing is downloaded between the two rounds, so both see
// the same damaged file.
TEST_F(Assets, ADamagedObjectOfTheRightSizeIsQueuedOnlyWhenDigestsAreChecked) {
    auto entry = publish_index(modern_);
    write_file(object_file("sound a"), "sound a");
    write_file(object_file("sound b"), "sound B");  // same size, other bytes
    for (bool check : {false, true}) {
        installer_.check_asset_digests = check;
        auto result = run({entry});
        ASSERT_TRUE(result) << result.error().display();
        ASSERT_EQ(batch_.len(), check ? 1u : 0u) << check;
        if (check) {
            EXPECT_EQ(batch_.entries()[0].core.file, object_file("sound b"));
        }
    }
}

TEST_F(Assets, AnIndexFileThatDiffersFromItsDescriptionIsFetchedAgain) {
    auto entry = publish_index(modern_);
    // Spaces of exactly the index's length, so the size agrees and the digest is what gives the
    // file away.
    const std::string damaged(modern_.json().size(), ' ');
    write_file(installer_.assets_root / "indexes" / "5.json", damaged);
    auto result = run({entry});
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(requests("/indexes/5.json"), 1);
    EXPECT_EQ(read_file(installer_.assets_root / "indexes" / "5.json"), modern_.json());
}

// The first version in the hierarchy that says anything about assets decides, even if it gives an
// id without a download description. The parent's complete index "5" is then not used as a
// fallback, and not even requested.
TEST_F(Assets, AChildNamingAssetsAloneDecidesAndItsIndexMustBePresent) {
    auto parent = publish_index(modern_);
    auto child = version("child");
    child.metadata.assets = "legacy";
    auto result = run({child, parent});
    ASSERT_FALSE(result);
    const auto* missing = result.error().get_if<BaseError::AssetsNotFound>();
    ASSERT_NE(missing, nullptr) << result.error().display();
    EXPECT_EQ(missing->id, "legacy");
    EXPECT_THAT(handler_.numbers, ElementsAre(18));
    EXPECT_EQ(requests("/indexes/5.json"), 0);

    // With no description there is no URL, size or digest to go by, so a file placed by hand under
    // the id is enough. Its two objects are not on disk yet, hence the two queued entries.
    write_file(installer_.assets_root / "indexes" / "legacy.json", modern_.json());
    result = run({child, parent});
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ((*result)->index_id, "legacy");
    EXPECT_EQ(batch_.len(), 2u);
}

TEST_F(Assets, IndexFailuresEndTheStep) {
    auto entry = publish_index(modern_);
    // Not served: a failed download, reported as a one-entry batch result.
    entry.metadata.asset_index->download.url = server().url("/indexes/absent.json");
    auto result = run({entry});
    ASSERT_FALSE(result);
    const auto* failed = result.error().get_if<BaseError::Download>();
    ASSERT_NE(failed, nullptr) << result.error().display();
    EXPECT_EQ(failed->batch.entries.size(), 1u);
    EXPECT_THAT(failed->batch.errors, ElementsAre(0));
    // A failed download must leave nothing under the index's name that a later run could take for
    // an index.
    EXPECT_FALSE(fs::exists(installer_.assets_root / "indexes" / "5.json"));

    // Present but not an index: the parse error, with the file as origin.
    auto legacy = version("old");
    legacy.metadata.assets = "broken";
    // Well-formed JSON of the wrong shape: "objects" is an array where an object is expected.
    write_file(installer_.assets_root / "indexes" / "broken.json", "{\"objects\":[]}");
    result = run({legacy});
    ASSERT_FALSE(result);
    const auto* internal = result.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr) << result.error().display();
    EXPECT_EQ(internal->origin,
              platform::path_text(installer_.assets_root / "indexes" / "broken.json"));
    EXPECT_THAT(handler_.numbers, ElementsAre(18));

    // An index id that would leave the indexes folder.
    legacy.metadata.assets = "../../x";
    // The origin is the id itself here and not a path, unlike the parse failure above.
    result = run({legacy});
    ASSERT_FALSE(result);
    internal = result.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->origin, "../../x");
}

// Three names over two contents: the mapping has an entry per name (3), the batch one per object
// (2). The layout folder is named after the index id, under "virtual".
TEST_F(Assets, AVirtualIndexIsLaidOutAsHardLinksAndKeptOnTheSecondRun) {
    IndexFixture legacy{
        {{"icons/icon_16x16.png", "icon"}, {"sound/a.ogg", "sound"}, {"sound/again.ogg", "sound"}},
        true};
    auto entry = publish_index(legacy, "legacy");
    auto result = run({entry});
    ASSERT_TRUE(result) << result.error().display();
    // Refers into result, so result must not be assigned again while assets is in use.
    const ResolvedAssets& assets = **result;
    ASSERT_TRUE(assets.mapping);
    EXPECT_EQ(assets.virtual_dir, installer_.assets_root / "virtual" / "legacy");
    EXPECT_EQ(assets.mapping->size(), 3u);
    EXPECT_EQ(batch_.len(), 2u);
    // Hard links need existing files to point to, so the objects have to be downloaded before the
    // layout is made.
    download_batch();

    ASSERT_TRUE(link_and_copy_assets(installer_.main_root, assets));
    for (const auto& [name, content] : legacy.objects) {
        const fs::path linked = assets.virtual_dir / name;
        // Equivalence means the same file on disk, which a copy with equal content would not pass.
        EXPECT_TRUE(fs::equivalent(linked, object_file(content))) << name;
        EXPECT_EQ(read_file(linked), content);
    }
    EXPECT_FALSE(fs::exists(installer_.main_root / "resources"));

    // Something already at a virtual path stays as it is.
    fs::remove(assets.virtual_dir / "sound/a.ogg");
    write_file(assets.virtual_dir / "sound/a.ogg", "mine");
    ASSERT_TRUE(link_and_copy_assets(installer_.main_root, assets));
    EXPECT_EQ(read_file(assets.virtual_dir / "sound/a.ogg"), "mine");
}

TEST_F(Assets, AResourceMappedIndexIsCopiedWhereTheSizeIsWrong) {
    IndexFixture pre{{{"music/calm1.ogg", "calm one"}, {"sound/step.ogg", "step"}}, false, true};
    auto entry = publish_index(pre, "pre-1.6");
    auto result = run({entry});
    ASSERT_TRUE(result) << result.error().display();
    // A mapping is made for this flag too, although "virtual" is not set; the virtual folder is
    // filled as well, as the last check shows.
    ASSERT_TRUE((*result)->mapping);
    EXPECT_TRUE((*result)->map_to_resources);
    download_batch();

    const fs::path resources = installer_.main_root / "resources";
    // "CALM ONE" and "calm one" both have 8 bytes, so the file stays although its bytes differ.
    // "too long" has 8 bytes against the 4 of "step", so that one is overwritten.
    write_file(resources / "music/calm1.ogg", "CALM ONE");  // right size: kept
    write_file(resources / "sound/step.ogg", "too long");   // wrong size: replaced
    ASSERT_TRUE(link_and_copy_assets(installer_.main_root, **result));
    EXPECT_EQ(read_file(resources / "music/calm1.ogg"), "CALM ONE");
    EXPECT_EQ(read_file(resources / "sound/step.ogg"), "step");
    // Copies, not links: the objects stay what they were.
    EXPECT_FALSE(fs::equivalent(resources / "sound/step.ogg", object_file("step")));
    EXPECT_TRUE(fs::equivalent((*result)->virtual_dir / "sound/step.ogg", object_file("step")));
}

TEST_F(Assets, AResourceCopyReplacesALinkPlantedAtItsNameWithoutWritingThroughIt) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, which Wine does not make";
#else
    IndexFixture pre{{{"sound/step.ogg", "step"}}, false, true};
    auto result = run({publish_index(pre, "pre-1.6")});
    ASSERT_TRUE(result) << result.error().display();
    download_batch();
    const fs::path resources = installer_.main_root / "resources";
    const fs::path victim = installer_.main_root / "elsewhere.txt";
    // 16 bytes against the 4 of "step", so the sizes differ and the copy is really carried out
    // instead of the existing name being kept.
    write_file(victim, "not a step sound");
    // create_symlink does not create parent folders, so they have to exist beforehand.
    fs::create_directories(resources / "sound");
    fs::create_symlink(victim, resources / "sound/step.ogg");
    ASSERT_TRUE(link_and_copy_assets(installer_.main_root, **result));
    EXPECT_EQ(read_file(victim), "not a step sound");
    EXPECT_FALSE(fs::is_symlink(resources / "sound/step.ogg"));
    EXPECT_EQ(read_file(resources / "sound/step.ogg"), "step");
#endif
}

TEST_F(Assets, ObjectNamesThatLeaveTheLayoutFailOnlyWhenTheyAreLaidOut) {
    // Four ways out of a folder: leading "..", an absolute path, ".." after a harmless component,
    // and a drive with a backslash.
    for (std::string name : {"../../evil.txt", "/etc/evil", "a/../../evil", "C:\\evil"}) {
        IndexFixture hostile{{{"ok.txt", "fine"}, {name, "evil"}}, true};
        // The id is the same in each round while the name inside changes, so the index file left
        // by the round before no longer matches its digest and is fetched again.
        auto entry = publish_index(hostile, "hostile");
        auto result = run({entry});
        ASSERT_FALSE(result) << name;
        const auto* internal = result.error().get_if<BaseError::Internal>();
        ASSERT_NE(internal, nullptr) << name;
        EXPECT_EQ(internal->origin, name);
        EXPECT_EQ(internal->error.display(), "path is not relative or contains unsafe components");
        // The name is refused while the objects are being checked, in step 19, before
        // link_and_copy_assets is called at all.
        EXPECT_EQ(handler_.numbers.back(), 19u) << name;

        // An index without layouts never joins the names to anything.
        hostile.virtual_ = false;
        entry = publish_index(hostile, "plain");
        result = run({entry});
        ASSERT_TRUE(result) << name << ": " << result.error().display();
        EXPECT_FALSE((*result)->mapping);
    }
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
    EXPECT_FALSE(fs::exists(installer_.assets_root / "virtual"));
}

// Objects of varied size with distinct contents, so each gets its own file. The padding is i * 53
// % 9000 letters: none for 0, 53 for 1, 8957 for 169, and 10 for 170, where 9010 wraps round.
IndexFixture many_objects(int count) {
    IndexFixture index;
    for (int i = 0; i < count; ++i) {
        index.objects["minecraft/o" + std::to_string(i)] =
            "object " + std::to_string(i) + std::string(i * 53 % 9000, 'o');
    }
    return index;
}

// The names in the order the step walks the index it reads.
std::vector<std::string> walk_order(const IndexFixture& index) {
    const std::string text = index.json();
    // The index is parsed with the same reader type of call instead of listing the fixture's map,
    // since the parsed container's order need not be the sorted one.
    json::MemoryStream stream(text);
    auto read = read_asset_index(stream);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(read);
    std::vector<std::string> names;
    for (const auto& [name, object] : read->objects)
        names.push_back(name);
    return names;
}

TEST_F(Assets, DamagedObjectsAmongManyAreQueuedInIndexOrder) {
    const IndexFixture index = many_objects(400);
    auto entry = publish_index(index);
    const std::vector<std::string> order = walk_order(index);
    std::vector<fs::path> damaged;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& content = index.objects.at(order[i]);
        std::string held = content;
        // Positions in walk order, near the start, past the middle and at the very end (399 of 0
        // to 399), so damaged is filled in the order the queue is expected to have.
        if (i == 7 || i == 211 || i == 399) {
            // Every content begins with "object", so a capital O is sure to change it while the
            // size stays equal.
            held.front() = 'O';  // same size, other bytes
            damaged.push_back(object_file(content));
        }
        write_file(object_file(content), held);
    }
    for (bool check : {false, true}) {
        installer_.check_asset_digests = check;
        auto result = run({entry});
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_THAT(handler_.steps(), ElementsAre(18, 19, 20));
        std::vector<fs::path> queued;
        for (const auto& item : batch_.entries()) {
            queued.push_back(item.core.file);
            // The file is named by its digest, so the expected URL and SHA-1 can be worked out
            // from the queued path alone.
            const std::string hex = item.core.file.filename().string();
            EXPECT_EQ(item.core.url, server().url("/objects/" + hex.substr(0, 2) + "/" + hex));
            EXPECT_EQ(item.expected_sha1, json::parse_sha1_hex(hex));
            // Comparing with the file on disk works because the damage kept the size.
            EXPECT_EQ(item.expected_size, fs::file_size(item.core.file));
        }
        // Compared as a sequence, so the right entries in another order would fail too.
        EXPECT_EQ(queued, check ? damaged : std::vector<fs::path>{}) << check;
    }
}

TEST_F(Assets, TheFirstFailureInIndexOrderEndsTheStep) {
    installer_.check_asset_digests = true;
    {
        // Two objects that cannot be read at all (folders where the files go), the
        // second behind small objects and the first behind large ones: the first in
        // index order is reported, and nothing is queued.
        IndexFixture index;
        // Each content is its number followed by 262144 letters (1 << 18), so all forty differ and
        // reading them for the digest takes real work.
        for (int i = 0; i < 40; ++i)
            index.objects["o" + std::to_string(i)] = std::to_string(i) + std::string(1 << 18, 'b');
        auto entry = publish_index(index, "two");
        const std::vector<std::string> order = walk_order(index);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string& content = index.objects.at(order[i]);
            // A folder at the object's path makes the check fail, whereas a missing file would
            // just be queued.
            if (i == 30 || i == 33) {
                fs::create_directories(object_file(content));
            } else {
                write_file(object_file(content), content);
            }
        }
        // A failing run changes nothing on disk here, so each round must report the same object,
        // position 30 and not 33.
        for (int round = 0; round < 3; ++round) {
            auto result = run({entry});
            ASSERT_FALSE(result);
            const auto* internal = result.error().get_if<BaseError::Internal>();
            ASSERT_NE(internal, nullptr) << result.error().display();
            EXPECT_EQ(
                internal->origin,
                "check file: " + platform::path_text(object_file(index.objects.at(order[30]))));
            EXPECT_THAT(handler_.steps(), ElementsAre(18, 19));
            EXPECT_EQ(batch_.len(), 0u);
        }
    }

    // A virtual index with an unsafe name somewhere in the middle of the walk.
    IndexFixture index = many_objects(120);
    index.virtual_ = true;
    std::vector<std::string> order;
    std::size_t unsafe = 0;
    // Where a name lands in the walk cannot be chosen, so names are tried until one has at least
    // 20 entries before it and enough after it. With 121 names the accepted positions are 20 to
    // 101, which keeps unsafe - 10 and unsafe + 10 used below in range. The limit of 1000 attempts
    // keeps the search from running on for ever.
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 1000);
        // Taken as plain text, this path climbs back to its starting folder and ends at "escape"
        // there; it is refused for its ".." components all the same.
        const std::string name = "minecraft/" + std::to_string(attempt) + "/../../escape";
        index.objects[name] = "unsafe name";
        order = walk_order(index);
        unsafe = std::find(order.begin(), order.end(), name) - order.begin();
        if (unsafe >= 20 && unsafe + 20 <= order.size()) break;
        // A rejected candidate is taken out again, so the index ends up with exactly one unsafe
        // name.
        index.objects.erase(name);
    }
    auto entry = publish_index(index);
    const std::string& before = index.objects.at(order[unsafe - 10]);
    // Every object is first put in place intact, so the two spoiled below are the only ones that
    // are not in order.
    for (const std::string& name : order)
        write_file(object_file(index.objects.at(name)), index.objects.at(name));
    // The file has to go first, since a folder cannot be created where a regular file stands.
    fs::remove(object_file(before));
    fs::create_directories(object_file(before));
    fs::remove(object_file(index.objects.at(order[unsafe + 10])));
    fs::create_directories(object_file(index.objects.at(order[unsafe + 10])));

    // An unreadable object before the name wins over it.
    auto result = run({entry});
    ASSERT_FALSE(result);
    const auto* internal = result.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr) << result.error().display();
    EXPECT_EQ(internal->origin, "check file: " + platform::path_text(object_file(before)));

    // Gone: the name comes first, though an object after it still cannot be read, and
    // the missing object before it was queued.
    fs::remove(object_file(before));
    result = run({entry});
    ASSERT_FALSE(result);
    internal = result.error().get_if<BaseError::Internal>();
    ASSERT_NE(internal, nullptr) << result.error().display();
    // A bad name is reported as the name itself, an unreadable object as "check file: " and its
    // path, so the origin tells which of the two ended the step.
    EXPECT_EQ(internal->origin, order[unsafe]);
    EXPECT_THAT(handler_.steps(), ElementsAre(18, 19));
    // The batch keeps what was queued before the failure, so a failed step does not imply an empty
    // batch.
    ASSERT_EQ(batch_.len(), 1u);
    EXPECT_EQ(batch_.entries()[0].core.file, object_file(before));
}

}  // namespace
}  // namespace windlass::base::test
