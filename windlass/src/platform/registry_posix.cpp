/*
 * Keeps an in-memory registry in one process-wide table: a sorted map from folded full path to
 * key, each key with its own map of values. The public functions hold the table's mutex for as
 * long as they use it, and paths are trimmed and folded before lookup. Writers go through
 * Table::add; readers return copies, so nothing refers into the table once the lock is released.
 */
#include <map>
#include <mutex>

#include "platform/registry.hpp"

namespace windlass::platform {
namespace {

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "A\\B\\" and "A\\B" are the same key.
std::string_view trimmed(std::string_view key) {
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    return key;
}

struct Key {
    std::string name;                           // as first given
    std::map<std::string, std::string> values;  // folded name -> data
};

struct Table {
    std::mutex mutex;
    std::map<std::string, Key> keys;  // folded full path -> key

    // The caller must hold the mutex. The reference stays valid until the table is cleared, as map
    // nodes do not move.
    Key& add(std::string_view path) {
        path = trimmed(path);
        // Ancestors first, so that every key is reachable by enumeration.
        for (std::size_t at = path.find('\\'); at != std::string_view::npos;
             at = path.find('\\', at + 1)) {
            auto ancestor = path.substr(0, at);
            auto& key = keys[folded(ancestor)];
            // An empty name marks an entry that operator[] has just made.
            if (key.name.empty()) key.name = std::string(ancestor.substr(ancestor.rfind('\\') + 1));
        }
        auto& key = keys[folded(path)];
        if (key.name.empty()) {
            auto slash = path.rfind('\\');
            key.name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
        }
        return key;
    }
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

std::vector<std::string> registry_subkeys(std::string_view key) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    std::vector<std::string> names;
    // The trailing backslash keeps siblings out: "a\\b\\" is no prefix of "a\\bc".
    const std::string prefix = folded(trimmed(key)) + "\\";
    // Sorting puts all descendants in one run that starts here, so the first path without the
    // prefix ends the search.
    for (auto it = t.keys.lower_bound(prefix); it != t.keys.end(); ++it) {
        if (!it->first.starts_with(prefix)) break;
        // A further backslash means a deeper level: under "a\\", "a\\b" counts and "a\\b\\c" does
        // not.
        if (it->first.find('\\', prefix.size()) == std::string::npos) {
            names.push_back(it->second.name);
        }
    }
    return names;
}

std::optional<std::string> registry_string(std::string_view key, std::string_view value) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto found = t.keys.find(folded(trimmed(key)));
    if (found == t.keys.end()) return std::nullopt;
    auto data = found->second.values.find(folded(value));
    if (data == found->second.values.end()) return std::nullopt;
    return data->second;
}

void registry_table_set_string(std::string_view key, std::string_view value, std::string data) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.add(key).values[folded(value)] = std::move(data);
}

void registry_table_add_key(std::string_view key) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.add(key);
}

void registry_table_clear() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.keys.clear();
}

}  // namespace windlass::platform
