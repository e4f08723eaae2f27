/*
 * Hands out bytes from memory or a file in pieces; the memory stream shortens its own view with
 * each read, so 5 bytes read by twos give 2, 2, 1, then 0.
 */
#include "json/stream.hpp"

#include <algorithm>
#include <cstring>

namespace windlass::json {

std::expected<std::size_t, std::string> MemoryStream::read(char* buffer, std::size_t size) {
    std::size_t n = std::min(size, bytes_.size());
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

std::expected<std::size_t, std::string> FileStream::read(char* buffer, std::size_t size) {
    auto n = file_->read(buffer, size);
    if (!n) return std::unexpected(n.error().message());
    return *n;
}

}  // namespace windlass::json
