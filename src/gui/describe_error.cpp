#include "gui/describe_error.hpp"

#include <fmt/format.h>

#include "gui/texts.hpp"

namespace quorvale::gui {

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string describe_error(std::string_view text) {
    // The whole chain is searched, causes included: the first rule that matches decides.
    if (contains(text, "401") || contains(text, "rejected the login")) {
        return std::string(text::error_login);
    }
    if (contains(text, "expired") || contains(text, "old session")) {
        return std::string(text::error_session);
    }
    if (contains(text, "texture") || contains(text, "PNG") || contains(text, "skin")) {
        return fmt::format(fmt::runtime(text::error_file), text);
    }
    return fmt::format(fmt::runtime(text::error_other), text);
}

}  // namespace quorvale::gui
