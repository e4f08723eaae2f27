#include "gui/style.hpp"

namespace quorvale::gui {

void apply_style() {
    ImGuiStyle style = ImGui::GetStyle();
    ImGui::StyleColorsLight(&style);
    auto set = [&](ImGuiCol role, ImU32 value) {
        style.Colors[role] = ImGui::ColorConvertU32ToFloat4(value);
    };
    set(ImGuiCol_WindowBg, colour::panel);
    set(ImGuiCol_FrameBg, rgb(255, 251, 240));
    set(ImGuiCol_FrameBgHovered, rgb(238, 230, 207));
    set(ImGuiCol_FrameBgActive, rgb(224, 215, 191));
    // Translucent, so that the selected characters stay readable over it.
    set(ImGuiCol_TextSelectedBg, rgb(74, 99, 73, 110));
    // Buttons without a fill of their own are grey, not the toolkit's blue.
    set(ImGuiCol_Button, rgb(225, 225, 222));
    set(ImGuiCol_ButtonHovered, rgb(210, 210, 206));
    set(ImGuiCol_ButtonActive, rgb(192, 192, 188));
    style.ItemSpacing = ImVec2(10, 10);
    style.WindowBorderSize = 0;
    style.FrameRounding = 4;
    ImGui::GetStyle() = style;
}

}  // namespace quorvale::gui
