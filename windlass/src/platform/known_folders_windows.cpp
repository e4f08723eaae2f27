#include <windows.h>
// initguid.h first, so the folder ids are defined here and need no uuid library.
#include <initguid.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/known_folders.hpp"

namespace windlass::platform {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR buffer = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &buffer);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && buffer != nullptr && *buffer != L'\0') {
        folder = std::filesystem::path(buffer);
    }
    // Freed on failure too: the call may hand out a buffer either way.
    CoTaskMemFree(buffer);
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data() {
    return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> roaming_app_data() {
    return known_folder(FOLDERID_RoamingAppData);
}

}  // namespace windlass::platform
