#pragma once
// The window tests' reading of the window's layout report (gui/layout_report.hpp) and the
// check made on it: within each holder (panel, scroll area, card, preview, result line) no
// two things it holds overlap, each lies inside its holder's inner area, and each lies inside
// the window (what a scroll area holds may reach below the window: it is scrolled to).

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvale::gui::testing {

struct LayoutBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    int centre_x() const { return static_cast<int>(std::lround((x0 + x1) / 2)); }
    int centre_y() const { return static_cast<int>(std::lround((y0 + y1) / 2)); }
};

struct LayoutRecord {
    int id = 0;
    int parent = -1;
    std::string kind;
    LayoutBox outer;
    LayoutBox inner;
    std::string text;
};

struct Layout {
    double width = 0;
    double height = 0;
    double scale = 1;
    std::vector<LayoutRecord> records;
    std::string raw;

    // The first record of `kind` showing `text` (the whole text, or its start with
    // `prefix`); none when missing.
    const LayoutRecord* find(const std::string& kind, const std::string& text,
                             bool prefix = false) const {
        for (const LayoutRecord& r : records) {
            if (r.kind == kind && (prefix ? r.text.starts_with(text) : r.text == text)) return &r;
        }
        return nullptr;
    }
    const LayoutRecord* parent(const LayoutRecord& r) const {
        return r.parent >= 0 && r.parent < static_cast<int>(records.size())
                   ? &records[static_cast<std::size_t>(r.parent)]
                   : nullptr;
    }
    bool in_scroll_area(const LayoutRecord& r) const {
        for (const LayoutRecord* p = parent(r); p != nullptr; p = parent(*p)) {
            if (p->kind == "scroll") return true;
        }
        return false;
    }
};

inline std::optional<Layout> read_layout(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Layout layout;
    std::ostringstream whole;
    whole << in.rdbuf();
    layout.raw = whole.str();
    std::istringstream lines(layout.raw);
    std::string line;
    if (!std::getline(lines, line)) return std::nullopt;
    {
        std::istringstream head(line);
        std::string word;
        if (!(head >> word >> layout.width >> layout.height >> layout.scale) || word != "window")
            return std::nullopt;
    }
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (int i = 0; i < 11; ++i) {
            std::size_t tab = line.find('\t', start);
            if (tab == std::string::npos) return std::nullopt;
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        LayoutRecord r;
        r.id = std::stoi(fields[0]);
        r.parent = std::stoi(fields[1]);
        r.kind = fields[2];
        r.outer = {std::stod(fields[3]), std::stod(fields[4]), std::stod(fields[5]),
                   std::stod(fields[6])};
        r.inner = {std::stod(fields[7]), std::stod(fields[8]), std::stod(fields[9]),
                   std::stod(fields[10])};
        r.text = line.substr(start);
        layout.records.push_back(std::move(r));
    }
    return layout;
}

inline std::string describe(const LayoutRecord& r) {
    std::ostringstream out;
    out << r.kind << " \"" << r.text << "\" [" << r.outer.x0 << "," << r.outer.y0 << " – "
        << r.outer.x1 << "," << r.outer.y1 << "]";
    return out.str();
}

// Everything wrong with the layout, one line each; empty when nothing is.
inline std::vector<std::string> layout_faults(const Layout& layout) {
    // Rectangles are given to a hundredth of a pixel; touching edges are no overlap.
    constexpr double slack = 0.02;
    std::vector<std::string> faults;
    auto inside = [&](const LayoutBox& a, const LayoutBox& b) {
        return a.x0 >= b.x0 - slack && a.y0 >= b.y0 - slack && a.x1 <= b.x1 + slack &&
               a.y1 <= b.y1 + slack;
    };
    const LayoutBox window{0, 0, layout.width, layout.height};
    for (const LayoutRecord& r : layout.records) {
        if (r.outer.width() < 0 || r.outer.height() < 0) {
            faults.push_back(describe(r) + " has no proper rectangle");
        }
        if (const LayoutRecord* p = layout.parent(r); p != nullptr && !inside(r.outer, p->inner)) {
            faults.push_back(describe(r) + " leaves " + describe(*p));
        }
        LayoutBox bounds = window;
        if (layout.in_scroll_area(r)) {
            bounds.y0 = -1e9;
            bounds.y1 = 1e9;
        }
        if (!inside(r.outer, bounds)) faults.push_back(describe(r) + " leaves the window");
    }
    for (std::size_t i = 0; i < layout.records.size(); ++i) {
        for (std::size_t j = i + 1; j < layout.records.size(); ++j) {
            const LayoutRecord& a = layout.records[i];
            const LayoutRecord& b = layout.records[j];
            if (a.parent != b.parent) continue;
            double across = std::min(a.outer.x1, b.outer.x1) - std::max(a.outer.x0, b.outer.x0);
            double down = std::min(a.outer.y1, b.outer.y1) - std::max(a.outer.y0, b.outer.y0);
            if (across > slack && down > slack) {
                faults.push_back(describe(a) + " overlaps " + describe(b));
            }
        }
    }
    return faults;
}

}  // namespace quorvale::gui::testing
