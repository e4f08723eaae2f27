#pragma once
// Hashing of map keys read from documents: SipHash-1-3 with a key drawn at random
// once per process, so that a document cannot be built to make every key collide.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace windlass::json {

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const;
    std::size_t operator()(const std::string& text) const {
        return (*this)(std::string_view(text));
    }
    std::size_t operator()(const char* text) const { return (*this)(std::string_view(text)); }
};

}  // namespace windlass::json
