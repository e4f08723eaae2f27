#include "gui/pages.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "gui/file_choice.hpp"
#include "gui/fonts.hpp"
#include "gui/style.hpp"
#include "gui/texts.hpp"
#include "gui/widgets.hpp"
#include "platform/open_url.hpp"

namespace quorvale::gui {

namespace {

constexpr int game_port = 25565;

constexpr ImGuiWindowFlags panel_flags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;

const FrameStyle card_frame{colour::card, colour::card_border, 14, ImVec2(20, 20)};
const FrameStyle preview_frame{colour::preview, 0, 10, ImVec2(12, 12)};

// Controls that start or change something: disabled while a worker runs.
class DisabledWhileBusy {
  public:
    explicit DisabledWhileBusy(const LauncherApp& app) { ImGui::BeginDisabled(app.busy); }
    ~DisabledWhileBusy() { ImGui::EndDisabled(); }
    DisabledWhileBusy(const DisabledWhileBusy&) = delete;
    DisabledWhileBusy& operator=(const DisabledWhileBusy&) = delete;
};

void draw_brand() {
    const Fonts& f = fonts();
    ImGui::BeginGroup();
    label(text::brand_glyph, f.regular_31, colour::panel);
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    label(text::brand_name, f.strong_20, colour::panel);
    label(text::brand_tagline, f.regular_11, colour::tagline);
    ImGui::EndGroup();
}

void nav_button(Page& page, Page target, std::string_view icon, std::string_view name) {
    std::string text = fmt::format("{}   {}", icon, name);
    if (page_button(text, page == target)) {
        page = target;
    }
}

// Laid out from the panel's bottom up: status line, player name, version line, margin.
void draw_status_card(const LauncherApp& app) {
    const Fonts& f = fonts();
    float spacing = ImGui::GetStyle().ItemSpacing.y;
    float bottom = ImGui::GetWindowContentRegionMax().y - 18;
    float y = bottom - font_height(f.regular_10);
    ImGui::SetCursorPosY(y);
    label(text::version_line, f.regular_10, colour::version_line);
    if (app.player_name) {
        y -= spacing + font_height(f.strong_15);
        ImGui::SetCursorPosY(y);
        label(*app.player_name, f.strong_15, colour::panel);
    }
    y -= spacing + font_height(f.regular_11);
    ImGui::SetCursorPosY(y);
    if (app.player_name) {
        label(text::status_signed_in, f.regular_11, colour::signed_in);
    } else {
        label(text::status_signed_out, f.regular_11, colour::signed_out);
    }
}

void page_header(std::string_view title, std::string_view subtitle) {
    label(title, fonts().strong_31, colour::heading);
    label(subtitle, fonts().regular_14, colour::secondary);
}

// A single-line field as wide as the card, on a white ground with a thin border so that it
// stands out from the card.
bool text_field(const char* id, std::string_view hint_text, std::string* value,
                ImGuiInputTextFlags flags = 0) {
    ImGui::SetNextItemWidth(frame_content_width());
    std::string hint(hint_text);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colour::white);
    ImGui::PushStyleColor(ImGuiCol_Border, colour::card_border);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
    bool entered = ImGui::InputTextWithHint(id, hint.c_str(), value, flags);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    return entered;
}

void draw_login_form(LauncherApp& app) {
    const Fonts& f = fonts();
    label(text::login_title, f.strong_22, colour::heading);
    label(text::login_note, nullptr, colour::secondary);
    space(18);
    label(text::name_label);
    {
        DisabledWhileBusy disabled(app);
        text_field("##account-name", text::name_hint, &app.name_input);
    }
    space(10);
    label(text::password_label);
    bool submit = false;
    {
        DisabledWhileBusy disabled(app);
        // Enter leaves the field and submits; Enter in the name field does nothing.
        submit = text_field("##password", text::password_hint, &app.password_input,
                            ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
        space(16);
        if (button(text::login_button, ButtonKind::Primary)) {
            submit = true;
        }
    }
    if (submit && !app.busy) {
        app.submit_login();
    }
    if (link(text::register_link)) {
        // A browser that cannot be opened changes nothing.
        (void)windlass::platform::open_url(app.services().server_url);
    }
}

void draw_server_card(LauncherApp& app) {
    const Fonts& f = fonts();
    float right = ImGui::GetCursorScreenPos().x + frame_content_width();
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    label(text::server_title, f.strong_25, colour::heading);
    label(fmt::format(fmt::runtime(text::server_line), app.services().server_host, game_port),
          nullptr, colour::secondary);
    label(text::server_note, nullptr, colour::secondary);
    ImGui::EndGroup();
    float height = ImGui::GetItemRectSize().y;
    const ImVec2 play_size(180, 58);
    ImGui::SetCursorScreenPos(
        ImVec2(right - play_size.x, top.y + std::max(0.0f, (height - play_size.y) / 2)));
    DisabledWhileBusy disabled(app);
    if (button(text::play_button, ButtonKind::Play)) {
        app.start_play(std::string(text::progress_play));
    }
}

void draw_mods_card(LauncherApp& app) {
    label(text::mods_title, fonts().strong_18, colour::heading);
    label(text::mods_count, nullptr, colour::secondary);
    space(8);
    DisabledWhileBusy disabled(app);
    if (button(text::repair_button, ButtonKind::Plain)) {
        app.start_repair();
    }
}

void draw_account_card(LauncherApp& app) {
    label(text::account_title, fonts().strong_18, colour::heading);
    label(app.player_name.value_or(""), nullptr, colour::secondary);
    space(8);
    DisabledWhileBusy disabled(app);
    if (button(text::logout_button, ButtonKind::Plain)) {
        app.sign_out();
    }
}

// The whole image, scaled to fit 136 by 136 with its aspect kept, centred in a frame whose
// content is at least 160 by 160.
void texture_preview(const Texture* texture, std::string_view placeholder) {
    begin_frame(preview_frame, frame_content_width(), ImVec2(160, 160));
    float width = frame_content_width();
    ImVec2 origin = ImGui::GetCursorScreenPos();
    if (texture != nullptr && texture->width() > 0 && texture->height() > 0) {
        float scale = std::min(136.0f / static_cast<float>(texture->width()),
                               136.0f / static_cast<float>(texture->height()));
        ImVec2 size(static_cast<float>(texture->width()) * scale,
                    static_cast<float>(texture->height()) * scale);
        ImGui::SetCursorScreenPos(
            ImVec2(origin.x + (width - size.x) / 2, origin.y + (160 - size.y) / 2));
        ImGui::Image(texture->id(), size);
    } else {
        ImVec2 size =
            ImGui::CalcTextSize(placeholder.data(), placeholder.data() + placeholder.size());
        ImGui::SetCursorScreenPos(
            ImVec2(origin.x + std::max(0.0f, (width - size.x) / 2), origin.y + (160 - size.y) / 2));
        ImGui::PushStyleColor(ImGuiCol_Text, colour::secondary);
        ImGui::TextUnformatted(placeholder.data(), placeholder.data() + placeholder.size());
        ImGui::PopStyleColor();
    }
    end_frame();
}

void draw_model_choice(LauncherApp& app) {
    // Usable while busy: it only edits the choice sent with the next upload.
    std::string classic(text::model_classic);
    std::string slim(text::model_slim);
    ImGui::PushStyleColor(ImGuiCol_Border, colour::card_border);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, colour::primary);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    if (ImGui::RadioButton(classic.c_str(), app.skin_model == "classic")) {
        app.skin_model = "classic";
    }
    ImGui::SameLine();
    if (ImGui::RadioButton(slim.c_str(), app.skin_model == "slim")) {
        app.skin_model = "slim";
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

void draw_skin_card(LauncherApp& app) {
    const Fonts& f = fonts();
    label(text::skin_card_title, f.strong_21, colour::heading);
    texture_preview(app.skin_texture.get(), text::skin_placeholder);
    draw_model_choice(app);
    label(text::skin_format, f.regular_11, colour::secondary);
    space(8);
    DisabledWhileBusy disabled(app);
    if (button(text::choose_skin, ButtonKind::Primary)) {
        if (auto file = choose_png_file()) {
            app.start_upload_skin(std::move(*file));
        }
    }
    if (button(text::delete_skin, ButtonKind::Plain)) {
        app.start_delete_skin();
    }
}

void draw_cape_card(LauncherApp& app) {
    const Fonts& f = fonts();
    label(text::cape_card_title, f.strong_21, colour::heading);
    texture_preview(app.cape_texture.get(), text::cape_placeholder);
    label(text::cape_format, f.regular_11, colour::secondary);
    space(34);
    DisabledWhileBusy disabled(app);
    if (button(text::choose_cape, ButtonKind::Primary)) {
        if (auto file = choose_png_file()) {
            app.start_upload_cape(std::move(*file));
        }
    }
    if (button(text::delete_cape, ButtonKind::Plain)) {
        app.start_delete_cape();
    }
}

// Two cards of equal width side by side.
template <class Left, class Right>
void two_cards(Left left, Right right) {
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    float width = (ImGui::GetContentRegionAvail().x - spacing) / 2;
    ImVec2 top = ImGui::GetCursorScreenPos();
    begin_frame(card_frame, width);
    left();
    end_frame();
    float left_bottom = ImGui::GetCursorScreenPos().y;
    ImGui::SetCursorScreenPos(ImVec2(top.x + width + spacing, top.y));
    begin_frame(card_frame, width);
    right();
    end_frame();
    float right_bottom = ImGui::GetCursorScreenPos().y;
    ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(left_bottom, right_bottom)));
}

void draw_page(LauncherApp& app) {
    if (app.page == Page::Home) {
        page_header(text::home_title, text::home_subtitle);
        space(20);
        if (!app.player_name) {
            begin_frame(card_frame);
            draw_login_form(app);
            end_frame();
            return;
        }
        begin_frame(card_frame);
        draw_server_card(app);
        end_frame();
        space(16);
        two_cards([&] { draw_mods_card(app); }, [&] { draw_account_card(app); });
        return;
    }
    page_header(text::skin_title, text::skin_subtitle);
    space(20);
    if (!app.player_name) {
        begin_frame(card_frame);
        label(text::skin_signed_out, nullptr, colour::secondary);
        end_frame();
        return;
    }
    two_cards([&] { draw_skin_card(app); }, [&] { draw_cape_card(app); });
    space(12);
    {
        DisabledWhileBusy disabled(app);
        if (button(text::reload_profile, ButtonKind::Plain)) {
            app.start_appearance_load();
        }
    }
    if (app.appearance) {
        label(
            fmt::format(fmt::runtime(text::profile_line), app.appearance->name, app.appearance->id),
            fonts().regular_10, colour::secondary);
    }
}

}  // namespace

void draw_sidebar(LauncherApp& app) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(sidebar_width, viewport->WorkSize.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 22));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    // The window is cleared to its colour beforehand (run_gui).
    ImGui::Begin("sidebar", nullptr, panel_flags | ImGuiWindowFlags_NoBackground);
    space(20);
    draw_brand();
    space(38);
    nav_button(app.page, Page::Home, text::nav_home_icon, text::nav_home);
    nav_button(app.page, Page::SkinAndCape, text::nav_skin_icon, text::nav_skin);
    draw_status_card(app);

    // The separator line along the panel's edge.
    ImVec2 pos = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
    draw->AddLine(ImVec2(pos.x + size.x - 0.5f, pos.y),
                  ImVec2(pos.x + size.x - 0.5f, pos.y + size.y),
                  ImGui::GetColorU32(ImGuiCol_Separator));
    draw->PopClipRect();
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void draw_central_panel(LauncherApp& app) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + sidebar_width, viewport->WorkPos.y));
    ImGui::SetNextWindowSize(
        ImVec2(std::max(1.0f, viewport->WorkSize.x - sidebar_width), viewport->WorkSize.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(34, 34));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    // The window is cleared to its colour beforehand (run_gui).
    ImGui::Begin("central", nullptr, panel_flags | ImGuiWindowFlags_NoBackground);
    if (app.busy) {
        spinner();
        ImGui::SameLine();
        label(app.progress, nullptr, colour::primary);
        space(10);
    } else if (app.result_line) {
        ImU32 line = app.result_ok ? colour::primary : colour::play;
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(line);
        // The line's colour at a tenth of its strength, in straight alpha.
        ImU32 fill = ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 26.0f / 255.0f));
        begin_frame(FrameStyle{fill, 0, 8, ImVec2(12, 8)}, 0, ImVec2(0, 0), true);
        label(*app.result_line, nullptr, line);
        // A failure's first detail lines, smaller and closer together, under it.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 5));
        for (const std::string& detail : app.result_details) {
            label(detail, fonts().regular_11, line);
        }
        ImGui::PopStyleVar();
        end_frame();
        space(10);
    }
    ImGui::BeginChild("page");
    draw_page(app);
    ImGui::EndChild();
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void LauncherApp::update() {
    drain_messages();
    draw_sidebar(*this);
    draw_central_panel(*this);
}

}  // namespace quorvale::gui
