#pragma once
// For the window's tests: the rectangles of what a frame drew (texts, buttons, text fields,
// radio buttons, links, images) and of the panels, scroll areas and frames that hold them,
// so that a test can check that nothing overlaps and nothing leaves its card. It records
// nothing unless a test run of the window turns it on.

#include <filesystem>
#include <string>
#include <string_view>

#include <imgui.h>

namespace quorvale::gui::layout {

struct Box {
    ImVec2 min;
    ImVec2 max;
};

// Recording on or off (off: every call below returns at once).
void enable(bool on);
bool enabled();

// Forgets the last frame's records.
void start_frame();

// A holder whose rectangles are known only once its content is drawn: what is recorded until
// `close` lies in it. `outer` is its whole rectangle, `inner` where its content may go.
void open(std::string_view kind, std::string_view name);
void close(Box outer, Box inner);
// A scroll area: closed with its visible rectangle; its content may reach below it, as far
// as the lowest thing it holds.
void close_scroll(Box visible);

// The toolkit's last item, as a `kind` ("text", "button", "field", "radio", "link",
// "image", "spinner") showing `text`.
void item(std::string_view kind, std::string_view text);

// One line per record, in window pixels (points times `scale`), after a first line
// "window WIDTH HEIGHT SCALE":
//   ID PARENT KIND X0 Y0 X1 Y1 IX0 IY0 IX1 IY1 TEXT
// separated by tabs; the parent of the panels is -1; an item's inner rectangle is its outer
// one; line breaks and tabs of a text become spaces.
std::string report(ImVec2 window_points, float scale);

// Writes `text` to `path` through a new file renamed over it, so a reader never sees half a
// report. Failures are ignored: the test that reads it fails on its own.
void write_report(const std::filesystem::path& path, const std::string& text);

}  // namespace quorvale::gui::layout
