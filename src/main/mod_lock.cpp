#include "main/mod_lock.hpp"

#include <algorithm>
#include <tuple>

#include "json/record.hpp"
#include "main/json_records.hpp"

template <>
struct windlass::json::Record<quorvale::Hashes> {
    static constexpr std::string_view name = "Hashes";
    static constexpr auto fields = std::make_tuple(required("sha512", &quorvale::Hashes::sha512));
};

template <>
struct windlass::json::Record<quorvale::LockedMod> {
    using M = quorvale::LockedMod;
    static constexpr std::string_view name = "LockedMod";
    static constexpr auto fields =
        std::make_tuple(required("side", &M::side), required("filename", &M::filename),
                        required("url", &M::url), required("size", &M::size),
                        required("hashes", &M::hashes, quorvale::records::ObjectOnly{}));
};

template <>
struct windlass::json::Record<quorvale::Lock> {
    using L = quorvale::Lock;
    static constexpr std::string_view name = "Lock";
    static constexpr auto fields =
        std::make_tuple(required("minecraft", &L::minecraft), required("loader", &L::loader),
                        required("mods", &L::mods, quorvale::records::ListOfObjects{}));
};

namespace quorvale {

std::expected<Lock, windlass::json::Error> read_lock(std::string_view text) {
    return records::read_record<Lock>(text);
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
