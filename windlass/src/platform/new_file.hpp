#pragma once
// Files written whole and then put in place, and files read whole from outside.
//
// A file that is written and later renamed over its target is always a file made here: it
// cannot be a name somebody planted beforehand (a symbolic link, a hard link to a file
// elsewhere, a FIFO). A file read whole is read only when it is a regular file, up to a
// limit, so a link to a device, a FIFO or a huge sparse file can neither hang nor exhaust
// the program.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.hpp"

namespace windlass::platform {

// The errors of this header that the system has no code for.
enum class FileError {
    NotRegularFile = 1,  // "not a regular file"
};
const std::error_category& file_error_category();
std::error_code make_error_code(FileError error);

// Creates `path` as a new file, open for reading and writing. Fails (file_exists) when any
// name is already there, a link or a dangling link included, and never follows one.
// POSIX: O_CREAT | O_EXCL | O_NOFOLLOW, mode 0644 less the umask (0600 when `owner_only`).
// Windows: CREATE_NEW with full sharing, so the open file can be renamed.
std::expected<File, std::error_code> create_new_file(const std::filesystem::path& path,
                                                     bool owner_only = false);

struct NewFile {
    File file;
    std::filesystem::path path;
};

// A new file beside `target`, named "." + the target's name + "." + 12 random hexadecimal
// digits + `suffix` (".part", ".tmp"), made by create_new_file; a name of its own for
// every call.
std::expected<NewFile, std::error_code> create_file_beside(const std::filesystem::path& target,
                                                           std::string_view suffix,
                                                           bool owner_only = false);

// A new file beside a target (create_file_beside) that takes the target's place on
// commit(), and is removed when dropped without one: a failed write never leaves it behind.
class FileReplacement {
  public:
    static std::expected<FileReplacement, std::error_code> begin(
        const std::filesystem::path& target, std::string_view suffix, bool owner_only = false);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    ~FileReplacement();

    File& file() { return file_; }
    // The new file's own name.
    const std::filesystem::path& path() const { return path_; }
    // Renames the file over the target (rename_replacing), then closes it: while it still
    // has its own name it is held as being written. On failure the new file is removed and
    // the target stays as it was.
    std::error_code commit();

  private:
    FileReplacement(NewFile made, std::filesystem::path target);
    void discard();

    File file_;
    std::filesystem::path path_;
    std::filesystem::path target_;
    bool pending_ = true;
};

// Whether `name` is one that create_file_beside gave for a target named `target_name`
// with `suffix`.
bool is_file_beside_name(std::string_view name, std::string_view target_name,
                         std::string_view suffix);

// Removes `path` unless a live process is writing it: a file that create_file_beside made
// and whose writer still has it open stays. A link or other non-regular name goes as a name;
// a folder never. Gives whether it went.
bool remove_unused_file(const std::filesystem::path& path);

// Removes the names that create_file_beside gives for `target` with `suffix` which no live
// process is writing (remove_unused_file): what a killed or crashed run left behind.
// Failures are passed over.
void remove_leftovers_beside(const std::filesystem::path& target, std::string_view suffix);

// Renames `from` over `to` in one step, replacing a file there. Gives no error on success.
// Windows: a file at `to` that is held open elsewhere is first moved aside (".<name>.<12
// hex>.old", removed once the new file is in place), as Windows renames over no open file.
std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// Opens `path` for reading when it is a regular file, links followed; anything else is
// FileError::NotRegularFile and is never opened in a way that could block (its metadata is
// read first, and the open handle is checked again).
std::expected<File, std::error_code> open_regular_file(const std::filesystem::path& path);

// Reads the regular file `path` whole; past `limit` bytes fails with file_too_large
// without reading further.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit);

namespace detail {

// Marks the new file `file` at `path` as being written (see create_file_beside). Gives
// false when `path` no longer names it: another run took it for a leftover in the moment
// between its creation and the mark.
std::expected<bool, std::error_code> hold_as_written(File& file, const std::filesystem::path& path);

}  // namespace detail

}  // namespace windlass::platform

template <>
struct std::is_error_code_enum<windlass::platform::FileError> : std::true_type {};
