#include <zip.h>

#include "base/error.hpp"
#include "forge/error.hpp"
#include "forge/processors.hpp"
#include "platform/path_text.hpp"

namespace windlass::forge {

std::expected<std::optional<std::string>, ForgeError> read_manifest_main_class(
    const std::filesystem::path& jar) {
    int code = 0;
    const std::string name = platform::path_text(jar);
    zip_t* archive = zip_open(name.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(ForgeError(base::BaseError::internal(
            base::IoError{std::make_error_code(std::errc::invalid_argument), text}, name)));
    }
    std::optional<std::string> out;
    if (zip_file_t* entry = zip_fopen(archive, "META-INF/MANIFEST.MF", 0)) {
        std::string manifest;
        char buffer[8192];
        bool ok = true;
        for (;;) {
            const zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
            if (got < 0) ok = false;
            if (got <= 0) break;
            manifest.append(buffer, static_cast<std::size_t>(got));
        }
        zip_fclose(entry);
        if (ok) out = main_class_from_manifest(manifest);
    }
    zip_discard(archive);
    return out;
}

}  // namespace windlass::forge
