#include "gui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/fonts.hpp"
#include "gui/layout_report.hpp"
#include "gui/style.hpp"

namespace quorvale::gui {

namespace {

struct OpenFrame {
    FrameStyle style;
    ImVec2 start;
    float width = 0;
    ImVec2 min_content;
    bool fit_content = false;
    ImDrawListSplitter splitter;
    ImDrawList* draw_list = nullptr;
};

// Frames open on the GUI thread, innermost last. The splitters hold draw-list channels and
// must never be copied, so each frame stays where it was made.
std::vector<std::unique_ptr<OpenFrame>>& open_frames() {
    static std::vector<std::unique_ptr<OpenFrame>> frames;
    return frames;
}

ImVec4 to_float(ImU32 colour) {
    return ImGui::ColorConvertU32ToFloat4(colour);
}

// A lighter or darker shade for hover and press.
ImU32 shade(ImU32 colour, float factor) {
    ImVec4 c = to_float(colour);
    auto scale = [&](float v) { return std::clamp(v * factor, 0.0f, 1.0f); };
    return ImGui::ColorConvertFloat4ToU32(ImVec4(scale(c.x), scale(c.y), scale(c.z), c.w));
}

}  // namespace

void begin_frame(const FrameStyle& style, float width, ImVec2 min_content, bool fit_content) {
    if (width <= 0) {
        width = ImGui::GetContentRegionAvail().x;
    }
    auto& frames = open_frames();
    // Made in place: copying even an empty splitter copies its channel list with a null
    // buffer, which ImGui hands to memcpy.
    OpenFrame& frame = *frames.emplace_back(std::make_unique<OpenFrame>());
    frame.style = style;
    frame.start = ImGui::GetCursorScreenPos();
    frame.width = width;
    frame.min_content = min_content;
    frame.fit_content = fit_content;
    frame.draw_list = ImGui::GetWindowDrawList();
    layout::open(style.role, "");
    frame.splitter.Split(frame.draw_list, 2);
    frame.splitter.SetCurrentChannel(frame.draw_list, 1);
    ImGui::SetCursorScreenPos(
        ImVec2(frame.start.x + style.margin.x, frame.start.y + style.margin.y));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + frame_content_width());
}

float frame_content_width() {
    const auto& frames = open_frames();
    if (frames.empty()) {
        return ImGui::GetContentRegionAvail().x;
    }
    const OpenFrame& frame = *frames.back();
    return std::max(1.0f, frame.width - 2 * frame.style.margin.x);
}

void end_frame() {
    auto& frames = open_frames();
    OpenFrame& frame = *frames.back();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImVec2 content_min = ImGui::GetItemRectMin();
    ImVec2 content_max = ImGui::GetItemRectMax();
    float content_width = std::max(content_max.x - content_min.x, frame.min_content.x);
    float content_height =
        std::max(content_max.y - frame.start.y - frame.style.margin.y, frame.min_content.y);
    float outer_width = frame.fit_content ? content_width + 2 * frame.style.margin.x : frame.width;
    ImVec2 end(frame.start.x + outer_width,
               frame.start.y + content_height + 2 * frame.style.margin.y);

    frame.splitter.SetCurrentChannel(frame.draw_list, 0);
    frame.draw_list->AddRectFilled(frame.start, end, frame.style.fill, frame.style.rounding);
    if (frame.style.border != 0) {
        frame.draw_list->AddRect(frame.start, end, frame.style.border, frame.style.rounding, 0,
                                 1.0f);
    }
    frame.splitter.Merge(frame.draw_list);
    ImVec2 start = frame.start;
    layout::close(
        layout::Box{start, end},
        layout::Box{ImVec2(start.x + frame.style.margin.x, start.y + frame.style.margin.y),
                    ImVec2(end.x - frame.style.margin.x, end.y - frame.style.margin.y)});
    frames.pop_back();

    // The frame takes its whole outer size in the layout.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
}

namespace {

struct ButtonLook {
    ImFont* font;
    ImVec2 min_size;
    float rounding;
    ImU32 fill;  // 0: the theme's
};

ButtonLook button_look(ButtonKind kind) {
    const Fonts& f = fonts();
    switch (kind) {
        case ButtonKind::Primary:
            return {f.strong_14, ImVec2(150, 38), 9, colour::primary};
        case ButtonKind::Play:
            return {f.strong_20, ImVec2(180, 58), 12, colour::play};
        case ButtonKind::Plain:
            break;
    }
    return {f.regular_14, ImVec2(0, 0), ImGui::GetStyle().FrameRounding, 0};
}

}  // namespace

ImVec2 button_size(std::string_view text, ButtonKind kind) {
    ButtonLook look = button_look(kind);
    ImVec2 text_extent = text_size(text, look.font);
    ImVec2 padding = ImGui::GetStyle().FramePadding;
    return ImVec2(std::max(look.min_size.x, text_extent.x + 2 * padding.x),
                  std::max(look.min_size.y, text_extent.y + 2 * padding.y));
}

bool button(std::string_view text, ButtonKind kind) {
    ButtonLook look = button_look(kind);
    int colours = 0;
    if (look.fill != 0) {
        ImGui::PushStyleColor(ImGuiCol_Button, look.fill);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shade(look.fill, 1.12f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, shade(look.fill, 0.88f));
        ImGui::PushStyleColor(ImGuiCol_Text, colour::white);
        colours = 4;
    }
    ImVec2 size = button_size(text, kind);
    ImGui::PushFont(look.font);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, look.rounding);
    std::string label(text);
    bool clicked = ImGui::Button(label.c_str(), size);
    layout::item("button", text);
    ImGui::PopStyleVar();
    ImGui::PopFont();
    ImGui::PopStyleColor(colours);
    return clicked;
}

bool page_button(std::string_view text, bool selected) {
    ImGui::PushFont(fonts().regular_15);
    ImGui::PushStyleColor(ImGuiCol_Button, selected ? colour::page_selected : rgb(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                          selected ? colour::page_selected : rgb(66, 91, 68, 140));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour::page_selected);
    ImGui::PushStyleColor(ImGuiCol_Text, colour::panel);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 4));
    std::string label(text);
    bool clicked = ImGui::Button(label.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 42));
    layout::item("button", text);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
    return clicked;
}

void label(std::string_view text, ImFont* font, ImU32 colour) {
    if (font != nullptr) {
        ImGui::PushFont(font);
    }
    if (colour != 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
    }
    ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
    layout::item("text", text);
    if (colour != 0) {
        ImGui::PopStyleColor();
    }
    if (font != nullptr) {
        ImGui::PopFont();
    }
}

ImVec2 text_size(std::string_view text, ImFont* font, float wrap_width) {
    if (font != nullptr) {
        ImGui::PushFont(font);
    }
    ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false,
                                      wrap_width > 0 ? wrap_width : -1.0f);
    if (font != nullptr) {
        ImGui::PopFont();
    }
    return size;
}

void space(float height) {
    // After a widget the cursor stands one item spacing below it: the gap takes its place.
    float y = ImGui::GetCursorPosY();
    bool after_widget = y > ImGui::GetCursorStartPos().y;
    ImGui::SetCursorPosY(y + height - (after_widget ? ImGui::GetStyle().ItemSpacing.y : 0));
}

bool radio(std::string_view text, bool selected) {
    std::string label(text);
    ImGui::PushStyleColor(ImGuiCol_Border, colour::card_border);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, colour::primary);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    bool clicked = ImGui::RadioButton(label.c_str(), selected);
    layout::item("radio", text);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    return clicked;
}

float radio_width(std::string_view text) {
    // The toolkit's radio button: a square as high as a frame, then its label.
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
           text_size(text, nullptr).x;
}

void spinner() {
    float size = ImGui::GetTextLineHeight();
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    layout::item("spinner", "");
    float radius = size * 0.4f;
    ImVec2 centre(at.x + size / 2, at.y + size / 2);
    float turn = static_cast<float>(ImGui::GetTime()) * 5.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathClear();
    draw->PathArcTo(centre, radius, turn, turn + 4.2f, 24);
    draw->PathStroke(colour::primary, 0, std::max(2.0f, size / 8));
}

bool link(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour::link);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    layout::item("link", text);
    ImGui::PopStyleColor();
    // Links stay usable while the rest of the form is disabled.
    bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    if (hovered) {
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, colour::link, 1.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

}  // namespace quorvale::gui
