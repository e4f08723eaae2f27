// Offline players' names and UUIDs.

#include <gtest/gtest.h>

#include <string>

#include "moj/offline_user.hpp"

namespace windlass::moj {
namespace {

TEST(OfflineUser, CutsTheNameAndDerivesTheVersion3Uuid) {
    struct Case {
        std::string name;
        std::string player_name;
        std::string uuid;
    };
    // The expected UUIDs were computed apart from this code, from MD5 of
    // "OfflinePlayer:" + the kept name.
    const Case cases[] = {
        {"Notch", "Notch", "b50ad385-829d-3141-a216-7e7d7539ba7f"},
        {"jeb_", "jeb_", "a762f560-4fce-3236-812a-b80efff0b62b"},
        {"", "", "fc5bc365-aedf-30a8-8b89-04e462e29bde"},
        // 16 bytes stay whole; the 17th is dropped before hashing.
        {std::string(16, 'a'), std::string(16, 'a'), "7259babb-8b73-37de-88fc-86fa22252071"},
        {std::string(16, 'a') + "b", std::string(16, 'a'), "7259babb-8b73-37de-88fc-86fa22252071"},
        // Eight two-byte characters end exactly at byte 16.
        {"ééééééééé", "éééééééé", "81f53a6a-eff2-3d8e-9a0e-7e2e5321047c"},
        // Byte 16 falls inside a two-, three- or four-byte character: it goes whole.
        {"aéééééééé", "aééééééé", "a1b38c58-e9d6-3dbd-b283-79c3b7c0ed35"},
        {std::string(14, 'a') + "€", std::string(14, 'a'), "01ac8706-de6d-3826-92f8-cfe85a5d948e"},
        {std::string(13, 'a') + "😀", std::string(13, 'a'), "89b8fd38-1b6f-3f06-8d40-53722f6f754a"},
    };
    for (const Case& c : cases) {
        const std::string_view kept = cut_utf8(c.name, 16);
        EXPECT_EQ(kept, c.player_name) << c.name;
        const Uuid uuid = offline_player_uuid(kept);
        EXPECT_EQ(uuid.hyphenated(), c.uuid) << c.name;
        EXPECT_EQ(uuid.bytes()[6] >> 4, 3);
        EXPECT_EQ(uuid.bytes()[8] >> 6, 0b10);
    }
}

}  // namespace
}  // namespace windlass::moj
