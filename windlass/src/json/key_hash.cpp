/*
 * Computes a keyed 64-bit hash of a string, taking it in 8-byte words with one mixing round each
 * and finishing with three more. KeyHash calls siphash13 with two key halves drawn from
 * std::random_device at the first hash and kept until the process ends. Equal text therefore
 * hashes equally within one run but not from run to run, so a hash must not be stored or sent to
 * another process.
 */
#include "json/key_hash.hpp"

#include <cstring>
#include <random>

namespace windlass::json {
namespace {

std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

struct ProcessKey {
    std::uint64_t k0, k1;
    ProcessKey() {
        std::random_device device;
        k0 = (std::uint64_t{device()} << 32) ^ device();
        k1 = (std::uint64_t{device()} << 32) ^ device();
    }
};

const ProcessKey& process_key() {
    static const ProcessKey key;
    return key;
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        std::uint64_t m;
        std::memcpy(&m, p, 8);  // little-endian hosts only (x86-64)
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
        p += 8;
        n -= 8;
    }
    // The last word carries the low 8 bits of the length above the 0 to 7 leftover bytes, so "a"
    // and "a" followed by a zero byte still give different words.
    std::uint64_t last = std::uint64_t{bytes.size()} << 56;
    for (std::size_t i = 0; i < n; ++i) {
        last |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    s.v3 ^= last;
    s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::size_t KeyHash::operator()(std::string_view text) const {
    const ProcessKey& key = process_key();
    return static_cast<std::size_t>(siphash13(key.k0, key.k1, text));
}

}  // namespace windlass::json
