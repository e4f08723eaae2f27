#pragma once
// Zip archives written byte by byte, for the hostile layouts no archiver makes: central
// records that point at a local header of another entry, sizes that lie, streams that
// run into the next entry, directories that name other bytes. Entries are stored (method 0).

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

// The sizes and CRC written into a record, unset ones the data's own, and its extra fields.
// Outside the writer, whose default arguments need it complete.
struct ZipFields {
    std::optional<std::uint32_t> compressed = std::nullopt;
    std::optional<std::uint32_t> size = std::nullopt;
    std::optional<std::uint32_t> crc = std::nullopt;
    std::string extra = {};
};

class ZipBytes {
  public:
    using Fields = ZipFields;

    // One extra field: its id, its size and `data`.
    static std::string field(std::uint16_t id, std::string_view data) {
        std::string out;
        put16(out, id);
        put16(out, static_cast<std::uint16_t>(data.size()));
        return out += data;
    }

    // Info-ZIP's Unicode Path field: a version, the CRC-32 of the header's raw name (that
    // of `raw_name` unless given) and the UTF-8 name.
    static std::string unicode_path(std::string_view raw_name, std::string_view name,
                                    std::uint8_t version = 1,
                                    std::optional<std::uint32_t> crc = std::nullopt) {
        std::string data(1, static_cast<char>(version));
        put32(data, crc.value_or(crc32_of(raw_name)));
        return field(0x7075, data += name);
    }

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
        put16(header, static_cast<std::uint16_t>(fields.extra.size()));
        body_ += header;
        body_ += name;
        body_ += fields.extra;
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
        put16(record, static_cast<std::uint16_t>(fields.extra.size()));
        put16(record, 0);  // comment
        put16(record, 0);  // disk
        put16(record, 0);  // internal attributes
        put32(record, 0);  // external attributes
        put32(record, offset);
        record += name;
        record += fields.extra;
        central_ += record;
        ++count_;
    }

    // A well-formed entry: its local header, data and central record.
    void entry(std::string_view name, std::string_view data) {
        central(name, data, local(name, data));
    }

    // The local headers and data written so far.
    const std::string& body() const { return body_; }

    // The central records and their end record, for records that start at `offset` of
    // the file; a second directory can so follow a whole archive.
    std::string directory(std::uint32_t offset) const {
        std::string end = "PK\x05\x06";
        put16(end, 0);
        put16(end, 0);
        put16(end, count_);
        put16(end, count_);
        put32(end, static_cast<std::uint32_t>(central_.size()));
        put32(end, offset);
        put16(end, 0);
        return central_ + end;
    }

    // The whole archive: body, central directory and end record.
    std::string bytes() const {
        return body_ + directory(static_cast<std::uint32_t>(body_.size()));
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
