#pragma once
// The window's style: the toolkit's light theme with the launcher's panel and widget
// colours and spacing.

#include <cstdint>

#include <imgui.h>

namespace quorvale::gui {

constexpr ImU32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return IM_COL32(r, g, b, a);
}

namespace colour {
inline constexpr ImU32 sidebar = rgb(41, 61, 45);  // also the headings on the light side
inline constexpr ImU32 heading = rgb(41, 61, 45);
inline constexpr ImU32 panel = rgb(248, 241, 222);  // also the side panel's light texts
inline constexpr ImU32 secondary = rgb(111, 105, 91);
inline constexpr ImU32 primary = rgb(74, 99, 73);  // primary buttons, success, busy row
inline constexpr ImU32 play = rgb(177, 99, 93);    // the play button, the error line
inline constexpr ImU32 card = rgb(255, 251, 240);
inline constexpr ImU32 card_border = rgb(222, 213, 191);
inline constexpr ImU32 preview = rgb(233, 226, 207);
inline constexpr ImU32 page_selected = rgb(66, 91, 68);
inline constexpr ImU32 tagline = rgb(190, 205, 184);
inline constexpr ImU32 version_line = rgb(160, 180, 158);
inline constexpr ImU32 signed_in = rgb(148, 207, 141);
inline constexpr ImU32 signed_out = rgb(221, 174, 157);
inline constexpr ImU32 white = rgb(255, 255, 255);
inline constexpr ImU32 link = rgb(38, 96, 160);
}  // namespace colour

// Installs the style on the current toolkit context.
void apply_style();

}  // namespace quorvale::gui
