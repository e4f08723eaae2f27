#include "moj/offline_user.hpp"

#include "digest/digest.hpp"

namespace windlass::moj {

std::string_view cut_utf8(std::string_view name, std::size_t max_bytes) {
    if (name.size() <= max_bytes) return name;
    std::size_t end = max_bytes;
    // Back off continuation bytes (10xxxxxx) to the start of the character they belong to.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

Uuid offline_player_uuid(std::string_view name) {
    digest::Md5 md5;
    md5.update(std::string_view("OfflinePlayer:"));
    md5.update(name);
    return uuid::with_version(md5.finish(), 3);
}

}  // namespace windlass::moj
