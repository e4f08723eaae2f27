/*
 * Carries document bytes to memory or to a file, with a buffer that can stand in front of another
 * sink to gather small writes. Held bytes go out before a large write passes through, which keeps
 * the order, and a failure travels back as error text.
 */
#include "json/sink.hpp"

namespace windlass::json {

std::expected<void, std::string> StringSink::write(std::string_view bytes) {
    bytes_.append(bytes);
    return {};
}

std::expected<void, std::string> FileSink::write(std::string_view bytes) {
    auto written = file_->write_all(bytes.data(), bytes.size());
    if (!written) return std::unexpected(written.error().message());
    return {};
}

std::expected<void, std::string> FileSink::flush() {
    auto flushed = file_->flush();
    if (!flushed) return std::unexpected(flushed.error().message());
    return {};
}

BufferedSink::BufferedSink(ByteSink& inner) : inner_(inner) {
    buffer_.reserve(kCapacity);
}

BufferedSink::~BufferedSink() {
    if (!refused_) (void)pass_on();
}

std::expected<void, std::string> BufferedSink::pass_on() {
    if (buffer_.empty()) return {};
    auto written = inner_.write(buffer_);
    // Set before returning because the destructor reads it. After a refusal the buffer is not
    // cleared.
    refused_ = !written;
    if (!written) return written;
    buffer_.clear();
    return {};
}

std::expected<void, std::string> BufferedSink::write(std::string_view bytes) {
    // With 8000 bytes held, a write of 200 first passes on the 8000 and is then held itself.
    if (buffer_.size() + bytes.size() > kCapacity) {
        if (auto passed = pass_on(); !passed) return passed;
    }
    if (bytes.size() >= kCapacity) {
        auto written = inner_.write(bytes);
        refused_ = !written;
        return written;
    }
    buffer_.append(bytes);
    return {};
}

std::expected<void, std::string> BufferedSink::flush() {
    if (auto passed = pass_on(); !passed) return passed;
    return inner_.flush();
}

}  // namespace windlass::json
