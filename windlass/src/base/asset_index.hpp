#pragma once
// The asset index of a game version: every asset object by name, with its size
// and SHA-1, plus two flags that ask for extra layouts of the objects.

#include <cstdint>
#include <expected>
#include <string>

#include "json/error.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/sha1_hex.hpp"
#include "json/stream.hpp"

namespace windlass::base {

struct AssetObject {
    std::uint32_t size = 0;
    json::Sha1Digest hash{};
    friend bool operator==(const AssetObject&, const AssetObject&) = default;
};

struct AssetIndex {
    bool map_to_resources = false;  // also copy the objects by name into "resources"
    bool virtual_ = false;          // also lay the objects out by name under "virtual"
    json::StringMap<AssetObject> objects;
    friend bool operator==(const AssetIndex&, const AssetIndex&) = default;
};

std::expected<AssetIndex, json::JsonPathError> read_asset_index(json::ByteStream& in);

}  // namespace windlass::base

namespace windlass::json {

template <>
struct Record<base::AssetObject> {
    static constexpr std::string_view name = "AssetObject";
    static constexpr auto fields = std::make_tuple(required("size", &base::AssetObject::size),
                                                   required("hash", &base::AssetObject::hash));
};

template <>
struct Record<base::AssetIndex> {
    static constexpr std::string_view name = "AssetIndex";
    static constexpr auto fields =
        std::make_tuple(defaulted("map_to_resources", &base::AssetIndex::map_to_resources),
                        defaulted("virtual", &base::AssetIndex::virtual_),
                        required("objects", &base::AssetIndex::objects));
};

}  // namespace windlass::json
