#pragma once
// The window's panels and pages, drawn every frame from the state.

#include "gui/launcher_app.hpp"

namespace quorvale::gui {

// The side panel: brand, page buttons and the account status.
void draw_sidebar(LauncherApp& app);
// The central panel: the busy row or the result line, then the page in a scroll area.
void draw_central_panel(LauncherApp& app);

// The side panel's fixed width.
inline constexpr float sidebar_width = 230;

}  // namespace quorvale::gui
