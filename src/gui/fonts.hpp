#pragma once
// The window's fonts: DejaVu Sans and DejaVu Sans Bold, embedded in the program, at every
// size the window uses, with Latin, Cyrillic and every symbol of the window's texts.

struct ImFont;
struct ImFontAtlas;

namespace quorvale::gui {

// The fonts marked "outside text" show what a player types or a server sends (fields,
// result lines and their details, names, the host, the profile line) and hold the Latin and
// Greek scripts, punctuation, arrows and common symbols besides; the others only the
// window's own texts, Latin and Cyrillic.
struct Fonts {
    ImFont* regular_10 = nullptr;  // outside text
    ImFont* regular_11 = nullptr;  // outside text
    ImFont* regular_14 = nullptr;
    ImFont* regular_15 = nullptr;  // outside text; body text, the first font: the default
    ImFont* regular_31 = nullptr;  // the brand glyph
    ImFont* strong_14 = nullptr;
    ImFont* strong_15 = nullptr;  // outside text
    ImFont* strong_18 = nullptr;
    ImFont* strong_20 = nullptr;
    ImFont* strong_21 = nullptr;
    ImFont* strong_22 = nullptr;
    ImFont* strong_25 = nullptr;
    ImFont* strong_31 = nullptr;
};

// Adds the fonts to `atlas` (the first becomes the default). Keeps them for `fonts()`.
// `scale` device pixels per point: the glyphs are rasterised at that many pixels, while
// the layout keeps measuring each font at its size in points.
const Fonts& load_fonts(ImFontAtlas& atlas, float scale = 1.0f);
const Fonts& fonts();

}  // namespace quorvale::gui
