#pragma once
// Zip archives written byte by byte, for the hostile layouts no archiver makes: central
// records that point at a local header of another entry, sizes that lie, streams that
// run into the next entry. Entries are stored (method 0).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windlass::test_support {

inline std::uint32_t crc32_of(std::string_view data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> out{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            out[n] = c;
        }
        return out;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

class ZipBytes {
  public:
    // The sizes and CRC written into a record; unset ones are the data's own.
    struct Fields {
        std::optional<std::uint32_t> compressed;
        std::optional<std::uint32_t> size;
        std::optional<std::uint32_t> crc;
    };

    // Appends raw bytes to the file part (data that belongs to no header of its own).
    void raw(std::string_view bytes) { body_ += bytes; }

    // Appends a local header and its data; gives the header's offset.
    std::uint32_t local(std::string_view name, std::string_view data, Fields fields = {}) {
        const auto offset = static_cast<std::uint32_t>(body_.size());
        std::string header = "PK\x03\x04";
        put16(header, 20);  // version needed
        put16(header, 0);   // flags
        put16(header, 0);   // stored
        put16(header, 0);   // time
        put16(header, 0x21);
        put32(header, fields.crc.value_or(crc32_of(data)));
        put32(header, fields.compressed.value_or(static_cast<std::uint32_t>(data.size())));
        put32(header, fields.size.value_or(static_cast<std::uint32_t>(data.size())));
        put16(header, static_cast<std::uint16_t>(name.size()));
        put16(header, 0);
        body_ += header;
        body_ += name;
        body_ += data;
        return offset;
    }

    // Appends a central record for `name` whose data is `data`, at the local header `offset`.
    void central(std::string_view name, std::string_view data, std::uint32_t offset,
                 Fields fields = {}) {
        std::string record = "PK\x01\x02";
        put16(record, 20);  // made by
        put16(record, 20);  // version needed
        put16(record, 0);
        put16(record, 0);
        put16(record, 0);
        put16(record, 0x21);
        put32(record, fields.crc.value_or(crc32_of(data)));
        put32(record, fields.compressed.value_or(static_cast<std::uint32_t>(data.size())));
        put32(record, fields.size.value_or(static_cast<std::uint32_t>(data.size())));
        put16(record, static_cast<std::uint16_t>(name.size()));
        put16(record, 0);  // extra
        put16(record, 0);  // comment
        put16(record, 0);  // disk
        put16(record, 0);  // internal attributes
        put32(record, 0);  // external attributes
        put32(record, offset);
        record += name;
        central_ += record;
        ++count_;
    }

    // A well-formed entry: its local header, data and central record.
    void entry(std::string_view name, std::string_view data) {
        central(name, data, local(name, data));
    }

    // The local headers and data written so far.
    const std::string& body() const { return body_; }

    // The whole archive: body, central directory and end record.
    std::string bytes() const {
        std::string out = body_ + central_;
        std::string end = "PK\x05\x06";
        put16(end, 0);
        put16(end, 0);
        put16(end, count_);
        put16(end, count_);
        put32(end, static_cast<std::uint32_t>(central_.size()));
        put32(end, static_cast<std::uint32_t>(body_.size()));
        put16(end, 0);
        return out + end;
    }

  private:
    static void put16(std::string& out, std::uint16_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    }
    static void put32(std::string& out, std::uint32_t value) {
        put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }

    std::string body_;
    std::string central_;
    std::uint16_t count_ = 0;
};

}  // namespace windlass::test_support
