/*
 * Keeps one flat list of records per frame and prints it as tab-separated text. Opening a holder
 * appends a record with an empty box and pushes its index on a stack; whatever is added before the
 * matching close takes the stack's top as its parent, and closing fills in the boxes.
 */
#include "gui/layout_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "platform/new_file.hpp"

namespace quorvale::gui::layout {

namespace {

struct Record {
    int parent = -1;
    std::string kind;
    std::string text;
    Box outer{};
    Box inner{};
};

// The GUI thread's records of the frame being drawn, and the holders open now.
bool on = false;
std::vector<Record> records;
// Indexes into `records`, not pointers, because a growing vector moves its elements.
std::vector<int> open_holders;

int add(std::string_view kind, std::string_view text, Box outer) {
    Record r;
    r.parent = open_holders.empty() ? -1 : open_holders.back();
    r.kind = kind;
    r.text = text;
    for (char& c : r.text) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    }
    r.outer = outer;
    r.inner = outer;
    records.push_back(std::move(r));
    return static_cast<int>(records.size()) - 1;
}

}  // namespace

void enable(bool value) {
    on = value;
    // Switching either way also drops the open holders, so a later close without its open does
    // nothing.
    start_frame();
}

bool enabled() {
    return on;
}

void start_frame() {
    records.clear();
    open_holders.clear();
}

void open(std::string_view kind, std::string_view name) {
    if (!on) return;
    int id = add(kind, name, Box{});
    open_holders.push_back(id);
}

void close(Box outer, Box inner) {
    if (!on || open_holders.empty()) return;
    Record& r = records[static_cast<std::size_t>(open_holders.back())];
    open_holders.pop_back();
    r.outer = outer;
    r.inner = inner;
}

void close_scroll(Box visible) {
    if (!on || open_holders.empty()) return;
    int id = open_holders.back();
    // Only direct children count, nested holders with the box their own close gave them. With a
    // visible bottom of 600, a child ending at 750 gives 750; one ending at 400 leaves 600.
    float bottom = visible.max.y;
    for (const Record& r : records) {
        if (r.parent == id) bottom = std::max(bottom, r.outer.max.y);
    }
    close(visible, Box{visible.min, ImVec2(visible.max.x, bottom)});
}

void item(std::string_view kind, std::string_view text) {
    if (!on) return;
    // Reads the toolkit's last item, so call it before submitting another.
    add(kind, text, Box{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

std::string report(ImVec2 window_points, float scale) {
    // 980 by 640 points at scale 1.5 print as 1470.00, 960.00 and 1.500.
    std::string out = fmt::format("window\t{:.2f}\t{:.2f}\t{:.3f}\n", window_points.x * scale,
                                  window_points.y * scale, scale);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        auto px = [&](float v) { return v * scale; };
        out += fmt::format(
            "{}\t{}\t{}\t{:.2f}\t{:.2f}\t{:.2f}\t{:.2f}\t{:.2f}\t{:.2f}\t{:.2f}\t{:.2f}\t{}\n", i,
            r.parent, r.kind, px(r.outer.min.x), px(r.outer.min.y), px(r.outer.max.x),
            px(r.outer.max.y), px(r.inner.min.x), px(r.inner.min.y), px(r.inner.max.x),
            px(r.inner.max.y), r.text);
    }
    return out;
}

void write_report(const std::filesystem::path& path, const std::string& text) {
    auto file = windlass::platform::create_file_beside(path, ".tmp");
    if (!file) return;
    bool written = file->file.write_all(text.data(), text.size()).has_value();
    file->file.close();
    // A failed write skips the rename, so an earlier report at `path` stays; either failure
    // removes the temporary file.
    if (!written || windlass::platform::rename_replacing(file->path, path)) {
        std::error_code ignored;
        std::filesystem::remove(file->path, ignored);
    }
}

}  // namespace quorvale::gui::layout
