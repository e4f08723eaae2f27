#pragma once
// An open file with explicit, error-returning operations.
//
// On Windows files are opened with full sharing (read, write and delete), so a
// game or an antivirus holding a file open never makes the launcher fail.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace windlass::platform {

enum class OpenMode {
    Read,               // existing file, read only
    ReadWrite,          // existing file, read and write
    WriteTruncate,      // write; created when missing, truncated when present
    ReadWriteTruncate,  // the same, also readable
};

class File {
  public:
#ifdef _WIN32
    using Native = void*;
#else
    using Native = int;
#endif

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    static std::expected<File, std::error_code> open(const std::filesystem::path& path,
                                                     OpenMode mode);

    // Takes over a handle opened elsewhere in the platform layer.
    static File adopt(Native handle) {
        File file;
        file.handle_ = handle;
        return file;
    }

    bool is_open() const;

    // Reads up to `size` bytes; 0 means the end of the file. Interrupted reads are retried.
    std::expected<std::size_t, std::error_code> read(void* buffer, std::size_t size);
    // Writes every byte or fails.
    std::expected<void, std::error_code> write_all(const void* data, std::size_t size);
    // Moves to an absolute offset; gives the new position.
    std::expected<std::uint64_t, std::error_code> seek(std::uint64_t offset);
    // Moves to the end; gives the position reached, which is the file's length.
    std::expected<std::uint64_t, std::error_code> seek_end();
    std::expected<void, std::error_code> set_length(std::uint64_t length);
    // Pushes the data to the operating system (the file has no buffer of its own).
    std::expected<void, std::error_code> flush();
    // Pushes the data through to the disk (POSIX: fsync; Windows: FlushFileBuffers).
    std::expected<void, std::error_code> sync();
    // Closes now; a closed file ignores a second close.
    void close();

    Native native() const {
        return handle_;
    }

  private:
#ifdef _WIN32
    Native handle_ = nullptr;
#else
    Native handle_ = -1;
#endif
};

}  // namespace windlass::platform
