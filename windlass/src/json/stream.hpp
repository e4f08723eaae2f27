#pragma once
// The byte streams that documents are read from.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/file.hpp"

namespace windlass::json {

class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Up to `size` bytes into `buffer`; 0 at the end of the stream; an error's text on failure.
    virtual std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) = 0;
};

// Bytes held in memory (borrowed).
class MemoryStream final : public ByteStream {
  public:
    explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
    std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override;

  private:
    std::string_view bytes_;
};

// An open file (borrowed). The reader in front of it brings the 8 KiB buffer.
class FileStream final : public ByteStream {
  public:
    explicit FileStream(platform::File& file) : file_(&file) {}
    std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override;

  private:
    platform::File* file_;
};

}  // namespace windlass::json
