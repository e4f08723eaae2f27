#include "gui/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/texts.hpp"
#include "gui/unicode.hpp"

namespace quorvale::gui {
namespace {

// Every character of every window text has a glyph of its own in every font the window
// uses: none falls back to the missing-glyph box.
TEST(Fonts, EveryWindowTextHasItsGlyphsInEveryFont) {
    ImGuiContext* context = ImGui::CreateContext();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const Fonts& f = load_fonts(atlas);
    ASSERT_TRUE(atlas.Build());
    const ImFont* all[] = {f.regular_10, f.regular_11, f.regular_14, f.regular_15, f.regular_31,
                           f.strong_14,  f.strong_15,  f.strong_18,  f.strong_20,  f.strong_21,
                           f.strong_22,  f.strong_25,  f.strong_31};
    for (const ImFont* font : all) {
        ASSERT_NE(font, nullptr);
        for (std::string_view text : text::all) {
            for (char32_t c : code_points(text)) {
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "U+" << std::hex << static_cast<unsigned>(c) << " of \"" << text << "\" at "
                    << font->FontSize;
            }
        }
        // Text typed by the player: Latin and Cyrillic.
        for (char32_t c : code_points("AZaz09ЁёЖжЯя@_-.")) {
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
        }
    }
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], f.regular_15);
    ImGui::DestroyContext(context);
}

// The fonts that show what a player types or a server sends hold the rest of DejaVu Sans's
// Latin and Greek, punctuation, arrows and symbols as well; what DejaVu lacks stays out and
// is drawn as the fallback "?".
TEST(Fonts, TextFromOutsideHasTheGlyphsDejaVuHolds) {
    ImGuiContext* context = ImGui::CreateContext();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const Fonts& f = load_fonts(atlas, 1.5f);
    ASSERT_TRUE(atlas.Build());
    // A few of each range: Latin Extended-A, -B, Additional, -C, -D; IPA and modifier
    // letters; a combining accent; Greek and Greek Extended; general punctuation; super- and
    // subscripts and currency; letterlike symbols and number forms; arrows; mathematical
    // operators; geometric shapes; other symbols; dingbats.
    const char* held =
        "ĀžƀǅɏḀỹⱠꞋɐʼ\u0301ΑωϏἀ῾‰‹›‽⁰₂€₽№™Ⅻ←⇒∀≠≤■◆★♥✓✔✗"
        "❤";
    for (const ImFont* font : {f.regular_10, f.regular_11, f.regular_15, f.strong_15}) {
        for (char32_t c : code_points(held)) {
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "U+" << std::hex << static_cast<unsigned>(c) << " at " << font->FontSize;
        }
        // Not in DejaVu Sans: the fallback.
        EXPECT_EQ(font->FindGlyphNoFallback(0x4E00), nullptr);
        EXPECT_EQ(font->FallbackChar, '?');
    }
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace quorvale::gui
