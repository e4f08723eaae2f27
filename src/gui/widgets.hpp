#pragma once
// The window's own small widgets on the toolkit's draw list: framed groups (cards,
// previews, the result line), styled buttons, the spinner and the link.

#include <string_view>

#include <imgui.h>

namespace quorvale::gui {

struct FrameStyle {
    ImU32 fill = 0;
    ImU32 border = 0;  // 0: no border
    float rounding = 0;
    ImVec2 margin{0, 0};
    // What the frame is, in the layout report of the window's tests.
    std::string_view role = "frame";
};

// A frame drawn behind its content. `width` is the outer width (0: all available);
// `fit_content` makes it as wide as its content instead. Frames nest.
void begin_frame(const FrameStyle& style, float width = 0, ImVec2 min_content = {0, 0},
                 bool fit_content = false);
void end_frame();
// Inside a frame: the width its content may use.
float frame_content_width();

enum class ButtonKind { Primary, Play, Plain };

// A button; false while disabled (the caller wraps it in the toolkit's disabled scope).
bool button(std::string_view label, ButtonKind kind);
// The size `button` gives such a button.
ImVec2 button_size(std::string_view label, ButtonKind kind);
// A page button of the side panel: full width, 42 high, filled when `selected`.
bool page_button(std::string_view label, bool selected);

// A text in a font and colour (0: the theme's), wrapped at the frame's or window's edge.
void label(std::string_view text, ImFont* font = nullptr, ImU32 colour = 0);
// The size of `text` in `font` (nullptr: the current one) wrapped at `wrap_width` (0: not
// wrapped), as a label lays it out.
ImVec2 text_size(std::string_view text, ImFont* font, float wrap_width = 0);
// A vertical gap of `height` between the last widget and the next.
void space(float height);

// A radio button of the theme's frame colours with a border; true when clicked.
bool radio(std::string_view label, bool selected);
// Its width.
float radio_width(std::string_view label);

// A turning arc as tall as a line of text.
void spinner();
// A hyperlink; true when clicked. Never disabled.
bool link(std::string_view text);

}  // namespace quorvale::gui
