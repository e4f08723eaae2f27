// Known digests of the four algorithms, fed whole and in pieces; run natively and,
// cross-built, against the Windows implementation.

#include <gtest/gtest.h>

#include <string>

#include "digest/digest.hpp"

namespace windlass::digest {
namespace {

// Checks MD5, SHA-1, SHA-256 and SHA-512 against known hex strings, then checks that SHA-1 gives
// the same result for data fed in pieces as for data fed whole. The digests come back as byte
// arrays, so this helper first turns them into lower-case hex, the high half of a byte first: 0xd4
// becomes "d4".
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TEST(Digest, KnownValues) {
    EXPECT_EQ(hex(md5_of("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(md5_of("OfflinePlayer:Notch")), "b50ad385829da141a2167e7d7539ba7f");
    EXPECT_EQ(hex(sha1_of("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(digest_of<Algorithm::Sha256>("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(digest_of<Algorithm::Sha512>("abc")),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Digest, PiecesAndResetGiveTheSameDigest) {
    std::string data(100'000, 'x');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31);
    Sha1 hasher;
    hasher.update("garbage");
    hasher.reset();
    // 7777 is 121 blocks of 64 bytes plus 33, so the pieces end inside a SHA-1 block and the
    // hasher has to carry the rest over. The last piece is shorter: substr stops at the end, after
    // 6676 bytes.
    for (std::size_t at = 0; at < data.size(); at += 7777) {
        hasher.update(std::string_view(data).substr(at, 7777));
    }
    EXPECT_EQ(hasher.finish(), sha1_of(data));
    // finish() starts over.
    hasher.update("abc");
    EXPECT_EQ(hex(hasher.finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
}  // namespace windlass::digest
