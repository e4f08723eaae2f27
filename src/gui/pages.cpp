#include "gui/pages.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "gui/file_choice.hpp"
#include "gui/fonts.hpp"
#include "gui/layout_report.hpp"
#include "gui/style.hpp"
#include "gui/texts.hpp"
#include "gui/widgets.hpp"
#include "platform/open_url.hpp"

namespace quorvale::gui {

namespace {

// Shown to the player as the second value of the server line; nothing else in this file uses it.
constexpr int game_port = 25565;

// Both panels are placed and sized by code each frame, so the player may not move or resize them.
// NoDecoration also removes the scrollbar, which is why the page is drawn in a child window that
// can scroll.
constexpr ImGuiWindowFlags panel_flags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;

const FrameStyle card_frame{colour::card, colour::card_border, 14, ImVec2(20, 20), "card"};
const FrameStyle preview_frame{colour::preview, 0, 10, ImVec2(12, 12), "preview"};

// Controls that start or change something: disabled while a worker runs.
class DisabledWhileBusy {
  public:
    // Reads app.busy once. BeginDisabled(false) also pushes an entry, so EndDisabled() has one to
    // pop even if a click changes app.busy while this object lives.
    explicit DisabledWhileBusy(const LauncherApp& app) { ImGui::BeginDisabled(app.busy); }
    ~DisabledWhileBusy() { ImGui::EndDisabled(); }
    // A copy would call EndDisabled() a second time for one BeginDisabled().
    DisabledWhileBusy(const DisabledWhileBusy&) = delete;
    DisabledWhileBusy& operator=(const DisabledWhileBusy&) = delete;
};

// SameLine() places the second group as one unit, so the tagline falls under the name and not
// under the glyph.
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

// `page` is app.page itself, so a click takes effect at once. Buttons already drawn in this frame
// keep their old look: going from the skin page back to Home, the Home button was drawn as not
// selected and the skin button then is too, until the next frame.
void nav_button(Page& page, Page target, std::string_view icon, std::string_view name) {
    std::string text = fmt::format("{}   {}", icon, name);
    if (page_button(text, page == target)) {
        page = target;
    }
}

// Laid out from the panel's bottom up: status line, player name, version line, margin. Each
// text takes the height it wraps to: a long name takes two lines or more.
void draw_status_card(const LauncherApp& app) {
    const Fonts& f = fonts();
    float spacing = ImGui::GetStyle().ItemSpacing.y;
    float width = ImGui::GetContentRegionAvail().x;
    float y = ImGui::GetWindowContentRegionMax().y - 18;
    auto place = [&](std::string_view text, ImFont* font, ImU32 colour, bool first) {
        y -= text_size(text, font, width).y + (first ? 0 : spacing);
        ImGui::SetCursorPosY(y);
        label(text, font, colour);
    };
    place(text::version_line, f.regular_10, colour::version_line, true);
    if (app.player_name) {
        place(*app.player_name, f.strong_15, colour::panel, false);
        place(text::status_signed_in, f.regular_11, colour::signed_in, false);
    } else {
        place(text::status_signed_out, f.regular_11, colour::signed_out, false);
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
    layout::item("field", id);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    return entered;
}

// The labels and the registration link stay outside the two disabled scopes, so they are not
// dimmed and the link works during a login. The fields write straight into app, which is why
// submit_login() takes no arguments.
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
    // Enter and the button share one flag, so submit_login() is called at most once per frame, and
    // not while a worker is already busy.
    if (submit && !app.busy) {
        app.submit_login();
    }
    if (link(text::register_link)) {
        // A browser that cannot be opened changes nothing.
        (void)windlass::platform::open_url(app.services().server_url);
    }
}

// The texts take what the play button leaves of the row and wrap there, so that a long host
// never runs under the button; a card too narrow for both puts the button under the texts.
void draw_server_card(LauncherApp& app) {
    const Fonts& f = fonts();
    const float width = frame_content_width();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 play_size = button_size(text::play_button, ButtonKind::Play);
    const float texts_width = width - play_size.x - spacing;
    const bool beside = texts_width >= play_size.x;
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + (beside ? texts_width : width));
    ImGui::BeginGroup();
    label(text::server_title, f.strong_25, colour::heading);
    label(fmt::format(fmt::runtime(text::server_line), app.services().server_host, game_port),
          nullptr, colour::secondary);
    label(text::server_note, nullptr, colour::secondary);
    ImGui::EndGroup();
    ImGui::PopTextWrapPos();
    if (beside) {
        float height = ImGui::GetItemRectSize().y;
        ImGui::SetCursorScreenPos(ImVec2(top.x + width - play_size.x,
                                         top.y + std::max(0.0f, (height - play_size.y) / 2)));
    }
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
    // value_or() gives an empty line if there is no name; its temporary string lives until label()
    // returns.
    label(app.player_name.value_or(""), nullptr, colour::secondary);
    space(8);
    DisabledWhileBusy disabled(app);
    if (button(text::logout_button, ButtonKind::Plain)) {
        app.sign_out();
    }
}

// The whole image, scaled to fit 136 by 136 with its aspect kept, centred in a frame whose
// content is at least 160 by 160.
void texture_preview(const Texture* texture, std::string_view name, std::string_view placeholder) {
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
        layout::item("image", name);
    } else {
        ImVec2 size =
            ImGui::CalcTextSize(placeholder.data(), placeholder.data() + placeholder.size());
        ImGui::SetCursorScreenPos(
            ImVec2(origin.x + std::max(0.0f, (width - size.x) / 2), origin.y + (160 - size.y) / 2));
        ImGui::PushStyleColor(ImGuiCol_Text, colour::secondary);
        ImGui::TextUnformatted(placeholder.data(), placeholder.data() + placeholder.size());
        layout::item("text", placeholder);
        ImGui::PopStyleColor();
    }
    end_frame();
}

// Both radio buttons on one row when they fit the card, else one under the other.
void draw_model_choice(LauncherApp& app) {
    // Usable while busy: it only edits the choice sent with the next upload.
    bool one_row = radio_width(text::model_classic) + ImGui::GetStyle().ItemSpacing.x +
                       radio_width(text::model_slim) <=
                   frame_content_width();
    if (radio(text::model_classic, app.skin_model == "classic")) {
        app.skin_model = "classic";
    }
    if (one_row) {
        ImGui::SameLine();
    }
    if (radio(text::model_slim, app.skin_model == "slim")) {
        app.skin_model = "slim";
    }
}

// Where the two texture cards put their buttons: the skin card, drawn first and the taller
// above its buttons (it has the model choice), sets the row; the cape card's buttons stand
// level with it. Each pair stands on one row when both pairs fit their cards.
struct TextureButtons {
    float top = 0;
    bool one_row = false;
};

TextureButtons texture_buttons_layout() {
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    auto pair = [&](std::string_view choose, std::string_view remove) {
        return button_size(choose, ButtonKind::Primary).x + spacing +
               button_size(remove, ButtonKind::Plain).x;
    };
    float widest = std::max(pair(text::choose_skin, text::delete_skin),
                            pair(text::choose_cape, text::delete_cape));
    return TextureButtons{0, widest <= frame_content_width()};
}

void texture_buttons(LauncherApp& app, bool one_row, std::string_view choose,
                     std::string_view remove, bool skin) {
    DisabledWhileBusy disabled(app);
    if (button(choose, ButtonKind::Primary)) {
        if (auto file = choose_png_file()) {
            if (skin) {
                app.start_upload_skin(std::move(*file));
            } else {
                app.start_upload_cape(std::move(*file));
            }
        }
    }
    if (one_row) {
        // The plain button is lower than the primary one: centred on its row.
        float primary_height = ImGui::GetItemRectSize().y;
        ImGui::SameLine();
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() +
                             (primary_height - button_size(remove, ButtonKind::Plain).y) / 2);
    }
    if (button(remove, ButtonKind::Plain)) {
        if (skin) {
            app.start_delete_skin();
        } else {
            app.start_delete_cape();
        }
    }
}

void draw_skin_card(LauncherApp& app, TextureButtons& buttons) {
    const Fonts& f = fonts();
    buttons = texture_buttons_layout();
    label(text::skin_card_title, f.strong_21, colour::heading);
    texture_preview(app.skin_texture.get(), "player-skin", text::skin_placeholder);
    draw_model_choice(app);
    label(text::skin_format, f.regular_11, colour::secondary);
    space(8);
    buttons.top = ImGui::GetCursorScreenPos().y;
    texture_buttons(app, buttons.one_row, text::choose_skin, text::delete_skin, true);
}

void draw_cape_card(LauncherApp& app, const TextureButtons& buttons) {
    const Fonts& f = fonts();
    label(text::cape_card_title, f.strong_21, colour::heading);
    texture_preview(app.cape_texture.get(), "player-cape", text::cape_placeholder);
    label(text::cape_format, f.regular_11, colour::secondary);
    space(8);
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, std::max(at.y, buttons.top)));
    texture_buttons(app, buttons.one_row, text::choose_cape, text::delete_cape, false);
}

// The reload button, then the profile line beside it when the line fits there, else under it.
void draw_profile_row(LauncherApp& app) {
    std::optional<std::string> line;
    if (app.appearance) {
        line =
            fmt::format(fmt::runtime(text::profile_line), app.appearance->name, app.appearance->id);
    }
    ImVec2 reload = button_size(text::reload_profile, ButtonKind::Plain);
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    float avail = ImGui::GetContentRegionAvail().x;
    bool beside = line && reload.x + spacing + text_size(*line, fonts().regular_10).x <= avail;
    float top = ImGui::GetCursorPosY();
    {
        DisabledWhileBusy disabled(app);
        if (button(text::reload_profile, ButtonKind::Plain)) {
            app.start_appearance_load();
        }
    }
    if (!line) {
        return;
    }
    if (beside) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(top + (reload.y - text_size(*line, fonts().regular_10).y) / 2);
    }
    label(*line, fonts().regular_10, colour::secondary);
}

// Two cards of equal width side by side.
template <class Left, class Right>
void two_cards(Left left, Right right) {
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // In a window 980 wide the page has 980 - 230 - 2 * 34 = 682 when no scrollbar shows, so each
    // card gets (682 - 10) / 2 = 336 and the right one starts 346 from the left.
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
    // The cards may differ in height. What follows goes below the taller one; from the right
    // card's end alone it could overlap the left card.
    ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(left_bottom, right_bottom)));
}

// The panel just begun and ended, for the layout report of the window's tests.
void close_panel(ImVec2 padding) {
    ImVec2 pos = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    ImVec2 end(pos.x + size.x, pos.y + size.y);
    layout::close(layout::Box{pos, end}, layout::Box{ImVec2(pos.x + padding.x, pos.y + padding.y),
                                                     ImVec2(end.x - padding.x, end.y - padding.y)});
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
    TextureButtons buttons;
    two_cards([&] { draw_skin_card(app, buttons); }, [&] { draw_cape_card(app, buttons); });
    space(12);
    draw_profile_row(app);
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
    layout::open("panel", "sidebar");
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
    close_panel(ImVec2(22, 22));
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
    layout::open("panel", "central");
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
        begin_frame(FrameStyle{fill, 0, 8, ImVec2(12, 8), "result"}, 0, ImVec2(0, 0), true);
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
    layout::open("scroll", "page");
    draw_page(app);
    {
        // What the page may fill without scrolling: the area less its scroll bar.
        ImVec2 pos = ImGui::GetWindowPos();
        layout::close_scroll(layout::Box{pos, ImVec2(pos.x + ImGui::GetWindowContentRegionMax().x,
                                                     pos.y + ImGui::GetWindowSize().y)});
    }
    ImGui::EndChild();
    close_panel(ImVec2(34, 34));
    ImGui::End();
    ImGui::PopStyleVar(2);
}

// Call it between ImGui::NewFrame() and ImGui::Render(). Messages go first, so that what they
// change is drawn in this frame and not the next.
void LauncherApp::update() {
    drain_messages();
    draw_sidebar(*this);
    draw_central_panel(*this);
}

}  // namespace quorvale::gui
