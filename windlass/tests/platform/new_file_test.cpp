/*
 * Checks how files are created, replaced and read. A target is replaced by writing a new file
 * beside it and renaming that over the target, either by hand with create_file_beside and
 * rename_replacing or through FileReplacement, whose commit does the rename. Starting such a file
 * also clears leftovers of the same target and suffix, where an open file counts as in use. The
 * remaining tests cover exclusive creation, owner-only mode and bounded reads of regular files.
 * rename_replacing and commit return an error code, so false means success.
 */
#include "platform/new_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "test_support.hpp"

namespace windlass::platform {
namespace {

using NewFileTest = testing::TempDir;

// Turns a success into an empty error code, so that a call which should have failed shows up as a
// mismatch with the expected error.
template <typename T>
std::error_code error_of(const std::expected<T, std::error_code>& result) {
    return result ? std::error_code() : result.error();
}

TEST_F(NewFileTest, ANewFileBesideTheTargetIsRenamedOverIt) {
    const auto target = write_file("mod.jar", "old");
    auto first = create_file_beside(target, ".part");
    auto second = create_file_beside(target, ".part");
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    // Both files exist at once for the same target, so the names must differ; otherwise two
    // writers would share one file.
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(first->path.parent_path(), target.parent_path());
    const std::string name = first->path.filename().string();
    EXPECT_TRUE(is_file_beside_name(name, "mod.jar", ".part")) << name;
    EXPECT_FALSE(is_file_beside_name(name, "mod.jar", ".tmp"));
    // The part between target name and suffix is required, and it must be lower-case hex: the Z in
    // the next name rules that one out.
    EXPECT_FALSE(is_file_beside_name(".mod.jar.part", "mod.jar", ".part"));
    EXPECT_FALSE(is_file_beside_name(".mod.jar.0123456789aZ.part", "mod.jar", ".part"));

    ASSERT_TRUE(first->file.write_all("new", 3));
    // Writing left the position at 3; without going back to the start, the read below would find
    // nothing.
    ASSERT_TRUE(first->file.seek(0));
    // The rename happens while the file is open, and the handle must go on working afterwards.
    EXPECT_FALSE(rename_replacing(first->path, target));
    // The open file is the target now.
    char back[3] = {};
    ASSERT_EQ(first->file.read(back, 3).value_or(0), 3u);
    EXPECT_EQ(std::string(back, 3), "new");
    first->file.close();
    EXPECT_EQ(read_file(target), "new");
}

TEST_F(NewFileTest, AReplacementTakesTheTargetsPlaceOrLeavesNothing) {
    // The first replacement is destroyed without a commit, which must leave the target as it was
    // and remove the half-written file.
    const auto target = write_file("doc", "old");
    {
        auto dropped = FileReplacement::begin(target, ".tmp");
        ASSERT_TRUE(dropped);
        ASSERT_TRUE(dropped->file().write_all("half", 4));
    }
    EXPECT_EQ(read_file(target), "old");
    auto replacement = FileReplacement::begin(target, ".tmp");
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement->file().write_all("new", 3));
    EXPECT_FALSE(replacement->commit());
    EXPECT_EQ(read_file(target), "new");
    // A folder in the target's place: the commit fails and the new file goes.
    std::filesystem::create_directories(dir() / "folder" / "inside");
    auto refused = FileReplacement::begin(dir() / "folder", ".tmp");
    ASSERT_TRUE(refused);
    // True means an error here. The refused replacement is still in scope when the folder is
    // listed, so the failed commit itself has to remove the new file and cannot leave that to the
    // destructor.
    EXPECT_TRUE(refused->commit());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"doc", "folder"}));
}

// What a killed or crashed run left beside a target goes when the next new file for it is
// made; a file that its writer still has open stays (another run is writing it), and so do
// the names of other targets and suffixes, and folders. Closed, it is a leftover too.
TEST_F(NewFileTest, LeftoversGoAtTheNextNewFileButNotFilesStillBeingWritten) {
    const auto target = dir() / "doc";
    // Stays open across the next begin(), as the file of another running writer would. The target
    // itself does not exist until this one is committed.
    auto live = FileReplacement::begin(target, ".tmp");
    ASSERT_TRUE(live);
    // Has the form of a real new-file name and is closed, so it counts as left by a dead run.
    const auto killed = write_file(".doc.0123456789ab.tmp", "killed");
    // Each differs from a leftover in one respect: the suffix, the target name, upper-case digits,
    // or being open.
    const std::vector<std::filesystem::path> kept = {
        write_file(".doc.0123456789ab.part", "another suffix"),
        write_file(".docs.0123456789ab.tmp", "another target"),
        write_file(".doc.ABCDEF000000.tmp", "not a name of ours"), live->path()};
    std::filesystem::create_directories(dir() / ".doc.abcdefabcdef.tmp");
    // This call does the cleaning; the checks below look at what it removed and what it spared.
    auto next = FileReplacement::begin(target, ".tmp");
    ASSERT_TRUE(next);
    EXPECT_FALSE(std::filesystem::exists(killed));
    for (const auto& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir() / ".doc.abcdefabcdef.tmp"));
    // The file is still open in next, so removal is refused. Further down the same call succeeds
    // once the file has been closed.
    EXPECT_FALSE(remove_unused_file(next->path()));

    // The live writer, cleaned around, still puts its file in place.
    ASSERT_TRUE(live->file().write_all("live", 4));
    EXPECT_FALSE(live->commit());
    EXPECT_EQ(read_file(target), "live");

    auto closed = create_file_beside(target, ".tmp");
    ASSERT_TRUE(closed);
    closed->file.close();
    EXPECT_TRUE(remove_unused_file(closed->path));
    EXPECT_FALSE(std::filesystem::exists(closed->path));
}

// The old handle keeps reading the old content while the name already leads to the new one.
TEST_F(NewFileTest, ATargetHeldOpenIsStillReplaced) {
    const auto target = write_file("held", "old body");
    auto held = File::open(target, OpenMode::Read);
    ASSERT_TRUE(held);
    const auto fresh = write_file("fresh", "new body");
    EXPECT_FALSE(rename_replacing(fresh, target));
    EXPECT_EQ(read_file(target), "new body");
    char back[8] = {};
    ASSERT_EQ(held->read(back, sizeof back).value_or(0), 8u);
    EXPECT_EQ(std::string(back, 8), "old body");
    held->close();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
        names.push_back(entry.path().filename().string());
    }
    // Listed after the handle is closed, since on Windows a deleted file can keep its name until
    // then. Neither fresh nor an old file moved aside may remain.
    EXPECT_EQ(names, std::vector<std::string>{"held"});
}

#ifndef _WIN32
// Wine makes no symbolic links; Windows' CREATE_NEW refuses every existing name alike.
TEST_F(NewFileTest, APlantedNameIsNeverWrittenThrough) {
    const auto outside = write_file("outside", "keep");
    struct Case {
        const char* what;
        void (*plant)(const std::filesystem::path& outside, const std::filesystem::path& at);
    };
    // Each case puts something different at the name before create_new_file is called, and all
    // must give file_exists. The dangling link is the subtle one: a create that followed it would
    // find no file there and make one at the link's target.
    const Case cases[] = {
        {"symbolic link",
         [](const auto& outside, const auto& at) { std::filesystem::create_symlink(outside, at); }},
        {"dangling link",
         [](const auto& outside, const auto& at) {
             std::filesystem::create_symlink(outside.parent_path() / "nothing", at);
         }},
        {"hard link", [](const auto& outside,
                         const auto& at) { std::filesystem::create_hard_link(outside, at); }},
        {"file", [](const auto&, const auto& at) { std::ofstream(at) << "x"; }},
    };
    for (const Case& c : cases) {
        const auto at = dir() / (std::string("planted-") + c.what);
        c.plant(outside, at);
        auto file = create_new_file(at);
        EXPECT_EQ(error_of(file), std::errc::file_exists) << c.what;
    }
    EXPECT_EQ(read_file(outside), "keep");
    // Shows that the dangling link was not followed.
    EXPECT_FALSE(std::filesystem::exists(dir() / "nothing"));
}

TEST_F(NewFileTest, OwnerOnlyFilesAreMode0600) {
    auto file = create_new_file(dir() / "secret", true);
    ASSERT_TRUE(file);
    struct stat info {};
    ASSERT_EQ(::stat((dir() / "secret").c_str(), &info), 0);
    // The mask keeps the permission bits only and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// What is refused here could hang a reader: opening a fifo for reading normally waits for a
// writer, and /dev/zero never ends. Links are judged by what they lead to, so to-fifo fails while
// a link to a regular file is read.
TEST_F(NewFileTest, OnlyRegularFilesAreOpenedForReading) {
    std::filesystem::create_directory(dir() / "folder");
    ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir() / "zero");
    std::filesystem::create_symlink(dir() / "fifo", dir() / "to-fifo");
    for (const char* name : {"folder", "fifo", "zero", "to-fifo"}) {
        auto opened = open_regular_file(dir() / name);
        EXPECT_EQ(error_of(opened), FileError::NotRegularFile) << name;
        EXPECT_EQ(error_of(read_regular_file(dir() / name, 100)), FileError::NotRegularFile);
    }
    EXPECT_EQ(make_error_code(FileError::NotRegularFile).message(), "not a regular file");
    const auto linked = write_file("real", "through a link");
    std::filesystem::create_symlink(linked, dir() / "link");
    EXPECT_EQ(read_regular_file(dir() / "link", 100).value_or(""), "through a link");
}
#endif

// The limit is inclusive: 100 bytes pass a limit of 100, while a limit of 99 gives an error and
// not the first 99 bytes.
TEST_F(NewFileTest, AReadStopsAtItsLimit) {
    const auto path = write_file("small", std::string(100, 'a'));
    EXPECT_EQ(read_regular_file(path, 100).value_or("").size(), 100u);
    EXPECT_EQ(error_of(read_regular_file(path, 99)), std::errc::file_too_large);
    EXPECT_EQ(error_of(read_regular_file(dir() / "missing", 10)),
              std::errc::no_such_file_or_directory);
    // A sparse file of 3 GiB is refused after the limit, not read into memory.
    const auto huge = dir() / "huge";
    {
        auto file = create_new_file(huge);
        ASSERT_TRUE(file);
        // Sets the length without writing any content. The ull suffix is needed because 3 << 30
        // does not fit a 32-bit int.
        ASSERT_TRUE(file->set_length(3ull << 30));
    }
    EXPECT_EQ(error_of(read_regular_file(huge, 1 << 20)), std::errc::file_too_large);
}

}  // namespace
}  // namespace windlass::platform
