#include "main/mod_lock.hpp"

#include <algorithm>
#include <tuple>

#include "json/record.hpp"
#include "json/stream.hpp"

namespace quorvale {
namespace {

namespace json = windlass::json;

// The launcher's records are objects only (the core's records also take an array form).
struct ObjectOnly {
    template <class R, class T>
    static bool read(R& r, T& out) {
        json::Kind kind;
        if (!r.peek(kind)) return false;
        if (kind != json::Kind::Object) {
            return r.fail_invalid_type(json::detail::object_text<T>());
        }
        return json::detail::read_object(r, out);
    }
};

struct ObjectList {
    template <class R, class T>
    static bool read(R& r, std::vector<T>& out) {
        out.clear();
        if (!r.begin_array()) return false;
        bool first = true, has = false;
        for (std::size_t index = 0;; ++index) {
            if (!r.array_next(first, has)) return false;
            if (!has) return true;
            out.emplace_back();
            r.push_index(index);
            bool ok = ObjectOnly::read(r, out.back());
            r.pop();
            if (!ok) return false;
        }
    }
};

}  // namespace
}  // namespace quorvale

template <>
struct windlass::json::Record<quorvale::Hashes> {
    static constexpr std::string_view name = "Hashes";
    static constexpr auto fields = std::make_tuple(required("sha512", &quorvale::Hashes::sha512));
};

template <>
struct windlass::json::Record<quorvale::LockedMod> {
    using M = quorvale::LockedMod;
    static constexpr std::string_view name = "LockedMod";
    static constexpr auto fields = std::make_tuple(
        required("side", &M::side), required("filename", &M::filename), required("url", &M::url),
        required("size", &M::size), required("hashes", &M::hashes, quorvale::ObjectOnly{}));
};

template <>
struct windlass::json::Record<quorvale::Lock> {
    using L = quorvale::Lock;
    static constexpr std::string_view name = "Lock";
    static constexpr auto fields =
        std::make_tuple(required("minecraft", &L::minecraft), required("loader", &L::loader),
                        required("mods", &L::mods, quorvale::ObjectList{}));
};

namespace quorvale {

std::expected<Lock, windlass::json::Error> read_lock(std::string_view text) {
    json::MemoryStream stream(text);
    return json::read_whole<Lock, ObjectOnly>(stream);
}

std::map<std::string, LockedMod> client_side_mods(std::span<const LockedMod> mods) {
    std::vector<const LockedMod*> taken;
    for (const LockedMod& mod : mods) {
        if (mod.side == "client" || mod.side == "both") taken.push_back(&mod);
    }
    std::stable_sort(taken.begin(), taken.end(), [](const LockedMod* a, const LockedMod* b) {
        return a->filename < b->filename;
    });
    std::map<std::string, LockedMod> selection;
    for (const LockedMod* mod : taken)
        selection.insert_or_assign(mod->filename, *mod);
    return selection;
}

}  // namespace quorvale
