// Valid documents that a broken or hostile server could send: one member holds a long
// array, where a buffered value would once cost a hundred bytes per byte of text. They
// are read for the memory figure; some are refused (a list where a text belongs).

#include <fmt/format.h>

#include "base/jvm_manifest.hpp"
#include "base/version_read.hpp"
#include "bench_cases.hpp"
#include "moj/manifest.hpp"

namespace windlass::bench {
namespace {

// "[0,0,...,0]" of about `bytes` bytes.
std::string long_array(std::size_t bytes) {
    // Each step adds two bytes, so the result has an odd length: 9 gives "[0,0,0,0]", exactly 9
    // bytes, while 8 gives 7. The least result is "[0]", also for 0. The test adds to the size
    // rather than subtracting from `bytes`, which is unsigned and would wrap for small values.
    std::string out = "[0";
    out.reserve(bytes + 2);
    while (out.size() + 2 < bytes)
        out += ",0";
    out += "]";
    return out;
}

// The quotes belong to the constant, so that it goes into the templates below as a finished JSON
// string.
constexpr const char* kSha1 = "\"0123456789abcdef0123456789abcdef01234567\"";

// The array comes last in the entry. With "url" as the member, the entry holds that name twice:
// first a proper text, then the list.
std::string manifest(const std::string& member, std::size_t bytes) {
    return fmt::format(
        R"({{"latest":{{"release":"1","snapshot":"1"}},"versions":[{{"id":"1","type":"release",)"
        R"("time":"2023-06-12T13:25:51+00:00","releaseTime":"2023-06-12T13:25:51+00:00",)"
        R"("url":"https://x/1.json","sha1":{},"complianceLevel":1,"{}":{}}}]}})",
        kSha1, member, long_array(bytes));
}

// As in the manifest, "size" as the member gives a duplicate: the number 1 first, the array after
// it.
std::string version_with_artifact(const std::string& member, std::size_t bytes) {
    return fmt::format(
        R"({{"id":"1","libraries":[{{"name":"a:b:1","downloads":{{"artifact":{{"path":"a/b.jar",)"
        R"("url":"https://x/b.jar","size":1,"sha1":{},"{}":{}}}}}}}]}})",
        kSha1, member, long_array(bytes));
}

// Here the array stands before "downloads", so a reader going front to back meets it before it has
// seen the file's address.
std::string runtime_manifest(const std::string& member, std::size_t bytes) {
    return fmt::format(
        R"({{"files":{{"bin/java":{{"type":"file","executable":true,"{}":{},)"
        R"("downloads":{{"raw":{{"url":"https://x/java","size":1,"sha1":{}}}}}}}}}}})",
        member, long_array(bytes), kSha1);
}

// The reader is a template argument, so the lambda captures nothing and each reader gets a
// function of its own.
template <auto Reader>
Case hostile(std::string name, std::string bytes) {
    Case c{std::move(name), std::move(bytes), {}, nullptr};
    c.read = [](const std::string& text) {
        json::MemoryStream stream(text);
        return Reader(stream).has_value();
    };
    // The benchmark then prints the peak and skips the timing, where a refusal would be reported
    // in place of the figures.
    c.memory_only = true;
    return c;
}

}  // namespace

std::vector<Case> hostile_cases() {
    constexpr std::size_t MiB = 1 << 20;
    std::vector<Case> all;
    // The same document comes at 8 and 16 MiB, which shows whether the peak grows with an array
    // that no record keeps.
    all.push_back(hostile<moj::read_mojang_manifest>("manifest, unknown array 8M",
                                                     manifest("junk", 8 * MiB)));
    all.push_back(hostile<moj::read_mojang_manifest>("manifest, unknown array 16M",
                                                     manifest("junk", 16 * MiB)));
    all.push_back(
        hostile<moj::read_mojang_manifest>("manifest, array as url 8M", manifest("url", 8 * MiB)));
    all.push_back(hostile<base::read_version_metadata>("artifact, unknown array 8M",
                                                       version_with_artifact("junk", 8 * MiB)));
    all.push_back(hostile<base::read_version_metadata>("artifact, array as size 8M",
                                                       version_with_artifact("size", 8 * MiB)));
    all.push_back(hostile<base::read_jvm_manifest>("runtime entry, unknown array 8M",
                                                   runtime_manifest("junk", 8 * MiB)));
    all.push_back(hostile<base::read_jvm_manifest>("runtime entry, array as target 8M",
                                                   runtime_manifest("target", 8 * MiB)));
    return all;
}

}  // namespace windlass::bench
