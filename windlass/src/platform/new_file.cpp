#include "platform/new_file.hpp"

#include <cstdint>
#include <utility>

#include "platform/path_text.hpp"
#include "platform/random.hpp"

namespace windlass::platform {

namespace {

constexpr std::size_t random_digits = 12;

class FileErrorCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "windlass.file"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
            case FileError::NotRegularFile:
                return "not a regular file";
        }
        return "unknown file error";
    }
};

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

const std::error_category& file_error_category() {
    static const FileErrorCategory category;
    return category;
}

std::error_code make_error_code(FileError error) {
    return {static_cast<int>(error), file_error_category()};
}

std::expected<NewFile, std::error_code> create_file_beside(const std::filesystem::path& target,
                                                           std::string_view suffix,
                                                           bool owner_only) {
    remove_leftovers_beside(target, suffix);
    // A name that exists already is somebody else's: try a few fresh names, then give up
    // with the system's answer.
    std::error_code last;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::uint8_t random[random_digits / 2];
        if (auto error = random_bytes(random)) return std::unexpected(error);
        std::string tail = ".";
        for (std::uint8_t byte : random) {
            tail += "0123456789abcdef"[byte >> 4];
            tail += "0123456789abcdef"[byte & 15];
        }
        tail += suffix;
        // Concatenated in the system's own form, so the target's name passes unchanged.
        std::filesystem::path name = ".";
        name += target.filename();
        name += tail;
        std::filesystem::path path = target.parent_path() / name;
        auto file = create_new_file(path, owner_only);
        if (!file) {
            last = file.error();
            if (last != std::errc::file_exists) break;
            continue;
        }
        auto held = detail::hold_as_written(*file, path);
        if (!held) return std::unexpected(held.error());
        if (*held) return NewFile{std::move(*file), std::move(path)};
        last = std::make_error_code(std::errc::file_exists);
    }
    return std::unexpected(last);
}

FileReplacement::FileReplacement(NewFile made, std::filesystem::path target)
    : file_(std::move(made.file)), path_(std::move(made.path)), target_(std::move(target)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      pending_(std::exchange(other.pending_, false)) {}

FileReplacement::~FileReplacement() {
    discard();
}

std::expected<FileReplacement, std::error_code> FileReplacement::begin(
    const std::filesystem::path& target, std::string_view suffix, bool owner_only) {
    auto made = create_file_beside(target, suffix, owner_only);
    if (!made) return std::unexpected(made.error());
    return FileReplacement(std::move(*made), target);
}

std::error_code FileReplacement::commit() {
    if (std::error_code error = rename_replacing(path_, target_)) {
        discard();
        return error;
    }
    pending_ = false;
    file_.close();
    return {};
}

void FileReplacement::discard() {
    if (!pending_) return;
    pending_ = false;
    file_.close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

bool is_file_beside_name(std::string_view name, std::string_view target_name,
                         std::string_view suffix) {
    const std::size_t size = 1 + target_name.size() + 1 + random_digits + suffix.size();
    if (name.size() != size || name[0] != '.' ||
        name.substr(1, target_name.size()) != target_name || name[1 + target_name.size()] != '.' ||
        !name.ends_with(suffix)) {
        return false;
    }
    for (char c : name.substr(2 + target_name.size(), random_digits)) {
        if (!is_hex_digit(c)) return false;
    }
    return true;
}

void remove_leftovers_beside(const std::filesystem::path& target, std::string_view suffix) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::size_t own_size = target.filename().native().size();
    const std::string own = path_text(target.filename());
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // The length first, in the system's own units: most names are no candidates.
        const std::filesystem::path name = it->path().filename();
        if (name.native().size() != 2 + own_size + random_digits + suffix.size()) continue;
        if (is_file_beside_name(path_text(name), own, suffix)) remove_unused_file(it->path());
    }
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit) {
    auto file = open_regular_file(path);
    if (!file) return std::unexpected(file.error());
    std::string out;
    char buffer[65536];
    for (;;) {
        auto got = file->read(buffer, sizeof buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return out;
        if (*got > limit - out.size()) {
            return std::unexpected(std::make_error_code(std::errc::file_too_large));
        }
        out.append(buffer, *got);
    }
}

}  // namespace windlass::platform
