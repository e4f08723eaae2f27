#pragma once
// Message digests (SHA-1, SHA-256, SHA-512, MD5) over the system's crypto library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace windlass::digest {

enum class Algorithm { Sha1, Sha256, Sha512, Md5 };

constexpr std::size_t digest_size(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::Sha1:
            return 20;
        case Algorithm::Sha256:
            return 32;
        case Algorithm::Sha512:
            return 64;
        case Algorithm::Md5:
            return 16;
    }
    return 0;
}

// A running digest; update it with the bytes in order, then finish.
template <Algorithm A>
class Hasher {
  public:
    using Digest = std::array<std::uint8_t, digest_size(A)>;

    Hasher();
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    ~Hasher();

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Gives the digest and starts over.
    Digest finish();
    void reset();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

using Sha1 = Hasher<Algorithm::Sha1>;
using Sha256 = Hasher<Algorithm::Sha256>;
using Sha512 = Hasher<Algorithm::Sha512>;
using Md5 = Hasher<Algorithm::Md5>;

template <Algorithm A>
typename Hasher<A>::Digest digest_of(std::string_view bytes) {
    Hasher<A> hasher;
    hasher.update(bytes);
    return hasher.finish();
}

inline Sha1::Digest sha1_of(std::string_view bytes) {
    return digest_of<Algorithm::Sha1>(bytes);
}
inline Md5::Digest md5_of(std::string_view bytes) {
    return digest_of<Algorithm::Md5>(bytes);
}

}  // namespace windlass::digest
