#include "platform/message_box.hpp"

#include <windows.h>

#include "platform/windows_text.hpp"

namespace windlass::platform {

bool has_standard_error() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A handle value the process cannot use (one closed, or a console's of a console it is
    // not attached to) is no better than none.
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

void show_error_message(std::string_view title, std::string_view text) {
    // No owner window: the box comes to the front and stays until it is closed, also when
    // the program's own window never opened.
    MessageBoxW(nullptr, windows::widen(text).c_str(), windows::widen(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace windlass::platform
