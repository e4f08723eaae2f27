#pragma once
// What can go wrong while reading an archive or extracting one of its entries.

#include <string>
#include <system_error>

namespace windlass::zip {

struct ZipError {
    enum class Kind {
        Open,         // not a readable zip archive
        Read,         // the archive could not be read
        Corrupt,      // an entry does not match its checksum, size or compressed stream
        Unsupported,  // a compression method or feature this reader does not know
        TooLarge,     // an entry over the size cap, declared or actual
        UnsafeName,   // an entry name that would leave its target folder
        Io,           // writing the extracted file
    };

    Kind kind = Kind::Read;
    std::string message;
    std::error_code code{};  // Io: the system's error

    std::string display() const { return message; }
    std::string debug() const;
};

}  // namespace windlass::zip
