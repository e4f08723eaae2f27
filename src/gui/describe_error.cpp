/*
 * Turns an error chain into one text for the player by an ordered search for telltale substrings,
 * and cuts long detail lists down for display.
 */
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
    // The session rule stands before the file rule: "skin: session expired" gives the session
    // text.
    if (contains(text, "expired") || contains(text, "old session")) {
        return std::string(text::error_session);
    }
    if (contains(text, "texture") || contains(text, "PNG") || contains(text, "skin")) {
        return fmt::format(fmt::runtime(text::error_file), text);
    }
    return fmt::format(fmt::runtime(text::error_other), text);
}

// Five details give the first three and a fourth line counting the other two; three or fewer come
// back unchanged.
std::vector<std::string> shown_details(const std::vector<std::string>& details) {
    constexpr std::size_t shown = 3;
    if (details.size() <= shown) {
        return details;
    }
    std::vector<std::string> lines(details.begin(), details.begin() + shown);
    lines.push_back(fmt::format(fmt::runtime(text::more_details), details.size() - shown));
    return lines;
}

}  // namespace quorvale::gui
