#pragma once
// Byte sinks that documents are written into. A sink may refuse bytes (a full
// disk); its error text is what the writer reports.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/file.hpp"

namespace windlass::json {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes every byte or fails.
    virtual std::expected<void, std::string> write(std::string_view bytes) = 0;
    // Passes on whatever the sink holds back; nothing by default.
    virtual std::expected<void, std::string> flush() { return {}; }
};

// Collects the bytes in memory.
class StringSink final : public ByteSink {
  public:
    std::expected<void, std::string> write(std::string_view bytes) override;
    const std::string& str() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

// An open file (borrowed). Every write goes to the operating system: put a
// BufferedSink in front of it.
class FileSink final : public ByteSink {
  public:
    explicit FileSink(platform::File& file) : file_(&file) {}
    std::expected<void, std::string> write(std::string_view bytes) override;
    std::expected<void, std::string> flush() override;

  private:
    platform::File* file_;
};

// Holds up to 8192 bytes and passes them on to `inner` (borrowed) only when the
// next write would not fit; a write at least as large as the buffer goes through
// whole. Bytes still held at destruction are passed on, ignoring any error (call
// flush() to see it), unless `inner` refused the last bytes offered: a failed
// write is not retried behind the caller's back.
class BufferedSink final : public ByteSink {
  public:
    static constexpr std::size_t kCapacity = 8192;

    explicit BufferedSink(ByteSink& inner);
    BufferedSink(const BufferedSink&) = delete;
    BufferedSink& operator=(const BufferedSink&) = delete;
    ~BufferedSink() override;

    std::expected<void, std::string> write(std::string_view bytes) override;
    // Passes on the held bytes, then flushes `inner`. Refused bytes stay held.
    std::expected<void, std::string> flush() override;

  private:
    std::expected<void, std::string> pass_on();

    ByteSink& inner_;
    std::string buffer_;
    bool refused_ = false;
};

}  // namespace windlass::json
