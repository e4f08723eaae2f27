#include "gui/fonts.hpp"

#include <imgui.h>

#include <cstddef>

#include "gui/texts.hpp"

namespace quorvale::gui {

namespace embedded {
// The arrays are declared without a bound, so sizeof cannot be used here and each length comes as
// a constant of its own.
extern const unsigned char dejavu_sans[];
extern const std::size_t dejavu_sans_size;
extern const unsigned char dejavu_sans_bold[];
extern const std::size_t dejavu_sans_bold_size;
}  // namespace embedded

namespace {

// The atlas owns the fonts; these pointers hold only as long as it keeps them.
Fonts loaded;

// Latin and Cyrillic, and the symbols of the window's own texts.
void add_window_ranges(ImFontGlyphRangesBuilder& builder, ImFontAtlas& atlas) {
    builder.AddRanges(atlas.GetGlyphRangesCyrillic());
    static const ImWchar extra[] = {0x00A0, 0x017F, 0x2010, 0x2027, 0};
    builder.AddRanges(extra);
    for (std::string_view text : text::all) {
        builder.AddText(text.data(), text.data() + text.size());
    }
}

const ImWchar* glyph_ranges(ImFontAtlas& atlas) {
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder builder;
        add_window_ranges(builder, atlas);
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

// For the fonts that show what a player types or a server sends: also the rest of what
// DejaVu Sans holds of the Latin and Greek scripts, punctuation and the common symbols.
// Code points the font lacks are left out of the atlas and drawn as "?".
const ImWchar* outside_text_ranges(ImFontAtlas& atlas) {
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder builder;
        add_window_ranges(builder, atlas);
        static const ImWchar more[] = {
            0x0100, 0x024F,  // Latin Extended-A and -B
            0x0250, 0x02FF,  // IPA extensions, spacing modifier letters
            0x0300, 0x036F,  // combining diacritical marks
            0x0370, 0x03FF,  // Greek and Coptic
            0x1E00, 0x1EFF,  // Latin Extended Additional
            0x1F00, 0x1FFF,  // Greek Extended
            0x2000, 0x206F,  // general punctuation
            0x2070, 0x20CF,  // superscripts and subscripts, currency symbols
            0x2100, 0x218F,  // letterlike symbols, number forms
            0x2190, 0x21FF,  // arrows
            0x2200, 0x22FF,  // mathematical operators
            0x25A0, 0x25FF,  // geometric shapes
            0x2600, 0x26FF,  // miscellaneous symbols
            0x2700, 0x27BF,  // dingbats
            0x2C60, 0x2C7F,  // Latin Extended-C
            0xA720, 0xA7FF,  // Latin Extended-D
            0,
        };
        builder.AddRanges(more);
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

ImFont* add(ImFontAtlas& atlas, const unsigned char* data, std::size_t size, float points,
            float scale, const ImWchar* ranges) {
    ImFontConfig config;
    // The bytes are part of the program: the atlas must not free them.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    ImFont* font = atlas.AddFontFromMemoryTTF(
        const_cast<unsigned char*>(data), static_cast<int>(size), points * scale, &config, ranges);
    if (font != nullptr) {
        font->Scale = 1.0f / scale;
    }
    return font;
}

}  // namespace

const Fonts& load_fonts(ImFontAtlas& atlas, float scale) {
    auto regular = [&](float points, const ImWchar* ranges) {
        return add(atlas, embedded::dejavu_sans, embedded::dejavu_sans_size, points, scale, ranges);
    };
    auto strong = [&](float points, const ImWchar* ranges) {
        return add(atlas, embedded::dejavu_sans_bold, embedded::dejavu_sans_bold_size, points,
                   scale, ranges);
    };
    // The atlas as high as its glyphs need, not the next power of two: a texture of any size
    // is fine for OpenGL 3.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    const ImWchar* window = glyph_ranges(atlas);
    const ImWchar* outside = outside_text_ranges(atlas);
    loaded.regular_15 = regular(15, outside);
    loaded.regular_10 = regular(10, outside);
    loaded.regular_11 = regular(11, outside);
    loaded.regular_14 = regular(14, window);
    loaded.regular_31 = regular(31, window);
    loaded.strong_14 = strong(14, window);
    loaded.strong_15 = strong(15, outside);
    loaded.strong_18 = strong(18, window);
    loaded.strong_20 = strong(20, window);
    loaded.strong_21 = strong(21, window);
    loaded.strong_22 = strong(22, window);
    loaded.strong_25 = strong(25, window);
    loaded.strong_31 = strong(31, window);
    return loaded;
}

const Fonts& fonts() {
    return loaded;
}

}  // namespace quorvale::gui
