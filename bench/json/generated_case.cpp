// A generated document of a few hundred KiB read through a record declared here,
// so that the reading layer is measured on its own.

#include <fmt/format.h>

#include "bench_cases.hpp"
#include "json/download.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"

namespace windlass::bench {
namespace {

struct Object {
    std::uint32_t size = 0;
    json::Sha1Digest hash{};
};

struct Index {
    bool flag = false;
    json::StringMap<Object> objects;
    std::vector<json::Download> files;
};

}  // namespace
}  // namespace windlass::bench

namespace windlass::json {
template <>
struct Record<bench::Object> {
    static constexpr std::string_view name = "Object";
    static constexpr auto fields = std::make_tuple(required("size", &bench::Object::size),
                                                   required("hash", &bench::Object::hash));
};
template <>
struct Record<bench::Index> {
    static constexpr std::string_view name = "Index";
    // A document without "flag" or "files" leaves the member initialisers above in place;
    // "objects" has to be there.
    static constexpr auto fields = std::make_tuple(defaulted("flag", &bench::Index::flag),
                                                   required("objects", &bench::Index::objects),
                                                   defaulted("files", &bench::Index::files));
};
}  // namespace windlass::json

namespace windlass::bench {
namespace {

std::string generate() {
    std::string out = "{\n  \"flag\": true,\n  \"objects\": {\n";
    for (int i = 0; i < 2500; ++i) {
        // The hash is the index times a constant, printed as 40 hex digits with leading zeros, the
        // text length of a SHA-1. For i = 1 the size is 1007 and the hash ends in 9e3779b1. The
        // product is taken in 64 bits, since it passes 32 bits from i = 2 on.
        out += fmt::format(
            "    \"minecraft/sounds/block/stone/step{}.ogg\": {{\"hash\": \"{:040x}\", \"size\": "
            "{}}},\n",
            i, static_cast<unsigned long long>(i) * 2654435761ull, 1000 + i * 7);
    }
    // Every entry of the loop ends in a comma, so one more without a comma has to close the
    // object; JSON allows no trailing comma.
    out +=
        "    \"last\": {\"hash\": \"0000000000000000000000000000000000000000\", \"size\": 0}\n  "
        "},\n";
    out += "  \"files\": [\n";
    for (int i = 0; i < 500; ++i) {
        // Argument {0} is used four times: i = 2 gives lib2/1.2/lib2-1.2.jar with size 50002.
        out += fmt::format(
            "    {{\"url\": \"https://libraries.example/org/lib{0}/1.{0}/lib{0}-1.{0}.jar\", "
            "\"size\": {1}, \"sha1\": \"{2:040x}\", \"note\": [1, 2.5, {{\"x\": null}}]}},\n",
            i, 50000 + i, static_cast<unsigned long long>(i) * 40503ull);
    }
    // This last entry again ends the list without a comma, and it has neither size nor hash.
    out += "    {\"url\": \"end\"}\n  ]\n}\n";
    return out;
}

}  // namespace

Case generated_case() {
    Case c{"generated index (record reader)", generate(), {}, nullptr};
    // Each call opens a new stream, so repeated runs start at the first byte. The record is
    // dropped at once and only success is reported.
    c.read = [](const std::string& bytes) {
        json::MemoryStream stream(bytes);
        return json::read_document<Index>(stream).has_value();
    };
    return c;
}

}  // namespace windlass::bench
