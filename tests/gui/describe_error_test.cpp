/*
 * Pins down how describe_error turns an internal error text into the Russian line shown to the
 * user. Each row pairs one input with its exact output, and several inputs fit more than one rule,
 * so the table fixes the order of the rules as well as their wording.
 */
#include "gui/describe_error.hpp"

#include <gtest/gtest.h>

namespace quorvale::gui {
namespace {

TEST(DescribeError, FirstMatchingRuleDecides) {
    struct Case {
        const char* text;
        const char* line;
    };
    // A 403 alone does not decide: with "rejected the login" it gives the sign-in line, with
    // "expired" the stale-session line. Texts about rejected files keep the original message after
    // a prefix, and so does the general fallback, even for an empty text.
    const Case cases[] = {
        {"Quorvale rejected the login: HTTP status client error (403 Forbidden)",
         "Не удалось войти: проверьте имя аккаунта и пароль."},
        {"cannot load the player appearance: HTTP status client error (401 Unauthorized)",
         "Не удалось войти: проверьте имя аккаунта и пароль."},
        // 401 comes before "expired".
        {"the saved session expired; run `quorvale login <name>` again: HTTP status client "
         "error (401 Unauthorized)",
         "Не удалось войти: проверьте имя аккаунта и пароль."},
        {"the saved session expired; run `quorvale login <name>` again: HTTP status client "
         "error (403 Forbidden)",
         "Сессия устарела. Выйдите из аккаунта и войдите снова."},
        {"an old session", "Сессия устарела. Выйдите из аккаунта и войдите снова."},
        // "expired" comes before "texture".
        {"texture token expired", "Сессия устарела. Выйдите из аккаунта и войдите снова."},
        {"Quorvale rejected the texture: HTTP status client error (400 Bad Request)",
         "Файл не принят: Quorvale rejected the texture: HTTP status client error (400 Bad "
         "Request)"},
        {"invalid textures property: invalid symbol",
         "Файл не принят: invalid textures property: invalid symbol"},
        {"cape must be a valid PNG: bad signature",
         "Файл не принят: cape must be a valid PNG: bad signature"},
        {"cannot read /home/p/skins/a.png: No such file or directory",
         "Файл не принят: cannot read /home/p/skins/a.png: No such file or directory"},
        // Case-sensitive: "png" and "Skin" match nothing.
        {"cannot read a.png", "Ошибка: cannot read a.png"},
        {"Skin", "Ошибка: Skin"},
        {"cannot reach Quorvale profile service: connection refused",
         "Ошибка: cannot reach Quorvale profile service: connection refused"},
        {"", "Ошибка: "},
    };
    for (const Case& c : cases) {
        // The input is printed on a mismatch to identify the row, and the remaining rows still
        // run.
        EXPECT_EQ(describe_error(c.text), c.line) << c.text;
    }
}

}  // namespace
}  // namespace quorvale::gui
