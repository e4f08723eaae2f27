#include "base/natives.hpp"

#include "base/canonical.hpp"
#include "base/file_copy.hpp"
#include "platform/path_text.hpp"
#include "uuid/uuid.hpp"
#include "zip/archive.hpp"

namespace windlass::base {

namespace fs = std::filesystem;

namespace {

// The comparison is exact: "x.dll" passes, while "x.DLL" and "libx.so.1" do not.
bool is_native_entry(std::string_view leaf) {
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = leaf.substr(dot + 1);
    return extension == "dll" || extension == "so" || extension == "dylib";
}

// The text after the last dot, without the dot and with its case kept, so "a.JAR" is not taken for
// an archive by the caller.
std::string extension_of(const fs::path& file) {
    const std::string name = platform::path_text(file.filename());
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::expected<void, BaseError> extract_archive(const fs::path& archive_file, const fs::path& dir) {
    auto archive = zip::Archive::open(archive_file);
    if (!archive) {
        return std::unexpected(
            BaseError::internal(std::move(archive.error()), platform::path_text(archive_file)));
    }
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        const zip::EntryInfo& entry = archive->entries()[i];
        if (!zip::is_safe_entry_name(entry.name) || entry.is_directory()) continue;
        const std::string_view leaf = zip::entry_leaf_name(entry.name);
        if (!is_native_entry(leaf)) continue;
        const fs::path target = dir / fs::path(std::u8string(leaf.begin(), leaf.end()));
        // An entry that cannot be read at all is the archive's failure; one that breaks
        // while it is copied (or claims too much) is the extraction's.
        auto reader = archive->open_entry(i);
        if (!reader && reader.error().kind != zip::ZipError::Kind::TooLarge) {
            return std::unexpected(
                BaseError::internal(std::move(reader.error()), platform::path_text(archive_file)));
        }
        auto done = reader ? zip::Archive::write_to(*reader, target)
                           : std::expected<void, zip::ZipError>(std::unexpected(reader.error()));
        if (!done) {
            zip::ZipError& error = done.error();
            if (error.kind == zip::ZipError::Kind::Io) {
                return std::unexpected(
                    BaseError::internal(IoError{error.code, {}}, platform::path_text(target)));
            }
            std::string origin = "extract: " + entry.name +
                                 ", from: " + platform::path_text(archive_file) +
                                 ", to: " + platform::path_text(target);
            if (error.kind == zip::ZipError::Kind::Write) {
                return std::unexpected(
                    BaseError::internal(IoError{error.code, {}}, std::move(origin)));
            }
            return std::unexpected(BaseError::internal(std::move(error), std::move(origin)));
        }
    }
    return {};
}

}  // namespace

// The paths are joined without separators and in list order, so a reordered list gives another
// name. File contents play no part: a file changed under the same path keeps the directory.
std::string natives_directory_name(std::string_view version_id, const LibraryFiles& files) {
    std::string name;
    for (const fs::path& file : files.classpath_files)
        name += platform::path_text(file);
    for (const fs::path& file : files.native_files)
        name += platform::path_text(file);
    // Parsed once, on the first call; the dereference relies on kNativesNamespace being a valid
    // UUID text.
    static const uuid::Uuid name_space = *uuid::Uuid::parse(kNativesNamespace);
    return std::string(version_id) + "-" + uuid::name_based_sha1(name_space, name).hyphenated();
}

std::string native_copy_name(std::string_view file_name) {
    // Parts after the first: the last one that is exactly "so" ends the name.
    std::size_t cut = std::string_view::npos;
    std::size_t start = file_name.find('.');
    while (start != std::string_view::npos) {
        const std::size_t end = file_name.find('.', start + 1);
        const std::string_view part =
            file_name.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        // In "libx.so.1.2" the first dot is at 4, so the part "so" sets cut to 4 + 1 + 2 = 7, and
        // "1" and "2" leave it there. For "so.1" the scan starts after the dot, finds no "so", and
        // the name stays whole.
        if (part == "so") cut = start + 1 + part.size();
        start = end;
    }
    return std::string(cut == std::string_view::npos ? file_name : file_name.substr(0, cut));
}

std::expected<fs::path, BaseError> extract_natives(const BaseInstaller& settings,
                                                   InstallHandler& handler, LibraryFiles& files) {
    for (auto* list : {&files.classpath_files, &files.native_files}) {
        for (fs::path& file : *list) {
            auto canonical = canonicalize_path(file);
            if (!canonical) return std::unexpected(std::move(canonical.error()));
            file = std::move(*canonical);
        }
    }

    const std::string name = natives_directory_name(settings.version_id, files);
    const fs::path dir = settings.bin_root / fs::path(std::u8string(name.begin(), name.end()));
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        return std::unexpected(
            BaseError::internal(IoError{error, {}}, "create dir: " + platform::path_text(dir)));
    }

    for (const fs::path& file : files.native_files) {
        const std::string extension = extension_of(file);
        if (extension == "jar" || extension == "zip") {
            if (auto done = extract_archive(file, dir); !done)
                return std::unexpected(std::move(done.error()));
            continue;
        }
        const std::string name = native_copy_name(platform::path_text(file.filename()));
        const fs::path target = dir / fs::path(std::u8string(name.begin(), name.end()));
        if (std::error_code copied = replace_with_copy(file, target)) {
            return std::unexpected(BaseError::internal(
                IoError{copied, {}},
                "copy: " + platform::path_text(file) + ", to: " + platform::path_text(target)));
        }
    }

    handler.on_event(InstallEvent(InstallEvent::NativesExtracted{dir}));
    return dir;
}

}  // namespace windlass::base
