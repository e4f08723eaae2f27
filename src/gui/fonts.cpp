#include "gui/fonts.hpp"

#include <imgui.h>

#include <cstddef>

#include "gui/texts.hpp"

namespace quorvale::gui {

namespace embedded {
extern const unsigned char dejavu_sans[];
extern const std::size_t dejavu_sans_size;
extern const unsigned char dejavu_sans_bold[];
extern const std::size_t dejavu_sans_bold_size;
}  // namespace embedded

namespace {

Fonts loaded;

// Latin and Cyrillic for what the player types and the services say, and the symbols of
// the window's own texts.
const ImWchar* glyph_ranges(ImFontAtlas& atlas) {
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(atlas.GetGlyphRangesCyrillic());
        static const ImWchar extra[] = {0x00A0, 0x017F, 0x2010, 0x2027, 0};
        builder.AddRanges(extra);
        for (std::string_view text : text::all) {
            builder.AddText(text.data(), text.data() + text.size());
        }
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

ImFont* add(ImFontAtlas& atlas, const unsigned char* data, std::size_t size, float points,
            float scale) {
    ImFontConfig config;
    // The bytes are part of the program: the atlas must not free them.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    ImFont* font =
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size),
                                   points * scale, &config, glyph_ranges(atlas));
    if (font != nullptr) {
        font->Scale = 1.0f / scale;
    }
    return font;
}

}  // namespace

const Fonts& load_fonts(ImFontAtlas& atlas, float scale) {
    auto regular = [&](float points) {
        return add(atlas, embedded::dejavu_sans, embedded::dejavu_sans_size, points, scale);
    };
    auto strong = [&](float points) {
        return add(atlas, embedded::dejavu_sans_bold, embedded::dejavu_sans_bold_size, points,
                   scale);
    };
    loaded.regular_15 = regular(15);
    loaded.regular_10 = regular(10);
    loaded.regular_11 = regular(11);
    loaded.regular_14 = regular(14);
    loaded.regular_31 = regular(31);
    loaded.strong_14 = strong(14);
    loaded.strong_15 = strong(15);
    loaded.strong_18 = strong(18);
    loaded.strong_20 = strong(20);
    loaded.strong_21 = strong(21);
    loaded.strong_22 = strong(22);
    loaded.strong_25 = strong(25);
    loaded.strong_31 = strong(31);
    return loaded;
}

const Fonts& fonts() {
    return loaded;
}

float font_height(const ImFont* font) {
    return font->FontSize * font->Scale;
}

}  // namespace quorvale::gui
