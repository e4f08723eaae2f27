#include "platform/message_box.hpp"

namespace windlass::platform {

bool has_standard_error() {
    return true;
}

void show_error_message(std::string_view, std::string_view) {}

}  // namespace windlass::platform
