#pragma once
// Every fixed text of the window, in one place so that the font check can see them all.
// Texts with "{}" are fmt patterns.

#include <array>
#include <string_view>

namespace quorvale::gui::text {

inline constexpr std::string_view brand_glyph = "☕";
inline constexpr std::string_view brand_name = "QUORVALE";
inline constexpr std::string_view brand_tagline = "уютное приключение";
inline constexpr std::string_view nav_home_icon = "⌂";
inline constexpr std::string_view nav_home = "Главная";
inline constexpr std::string_view nav_skin_icon = "♙";
inline constexpr std::string_view nav_skin = "Скин и плащ";
inline constexpr std::string_view version_line = "Minecraft 1.20.1 · Forge 47.4.28";
inline constexpr std::string_view status_signed_in = "●  аккаунт подключён";
inline constexpr std::string_view status_signed_out = "Аккаунт не подключён";
inline constexpr std::string_view home_title = "Добро пожаловать";
inline constexpr std::string_view home_subtitle = "Всё необходимое для игры — в одном месте.";
inline constexpr std::string_view skin_title = "Скин и плащ";
inline constexpr std::string_view skin_subtitle =
    "Настройте внешний вид — изменения сохранятся в Drasl и появятся в игре.";
inline constexpr std::string_view skin_signed_out =
    "Сначала войдите в аккаунт на главной странице.";
inline constexpr std::string_view reload_profile = "Обновить данные профиля";
inline constexpr std::string_view profile_line = "Профиль {} · {}";
inline constexpr std::string_view login_title = "Вход в Quorvale";
inline constexpr std::string_view login_note =
    "Пароль используется только для входа и никогда не сохраняется.";
inline constexpr std::string_view name_label = "Имя аккаунта";
inline constexpr std::string_view name_hint = "например, wrenfield";
inline constexpr std::string_view password_label = "Пароль";
inline constexpr std::string_view password_hint = "не менее 12 символов";
inline constexpr std::string_view login_button = "Войти";
inline constexpr std::string_view register_link = "Открыть страницу регистрации по приглашению";
inline constexpr std::string_view server_title = "Quorvale ждёт";
inline constexpr std::string_view server_line = "Сервер: {}:{}";
inline constexpr std::string_view server_note = "Моды проверяются автоматически перед запуском.";
inline constexpr std::string_view play_button = "Играть";
inline constexpr std::string_view mods_title = "Сборка";
inline constexpr std::string_view mods_count = "47 клиентских модов";
inline constexpr std::string_view repair_button = "Проверить и починить";
inline constexpr std::string_view account_title = "Профиль";
inline constexpr std::string_view logout_button = "Выйти из аккаунта";
inline constexpr std::string_view skin_card_title = "Скин";
inline constexpr std::string_view skin_placeholder = "Скин не установлен";
inline constexpr std::string_view model_classic = "Классическая модель";
inline constexpr std::string_view model_slim = "Тонкие руки";
inline constexpr std::string_view skin_format = "PNG 64×64 (или старый формат 64×32)";
inline constexpr std::string_view choose_skin = "Выбрать скин…";
inline constexpr std::string_view delete_skin = "Удалить скин";
inline constexpr std::string_view cape_card_title = "Плащ";
inline constexpr std::string_view cape_placeholder = "Плащ не установлен";
inline constexpr std::string_view cape_format = "PNG в формате плаща Minecraft";
inline constexpr std::string_view choose_cape = "Выбрать плащ…";
inline constexpr std::string_view delete_cape = "Удалить плащ";
inline constexpr std::string_view progress_appearance = "Загружаем внешний вид…";
inline constexpr std::string_view progress_login = "Входим в Quorvale…";
inline constexpr std::string_view progress_play = "Проверяем сборку и запускаем игру…";
inline constexpr std::string_view progress_repair = "Проверяем Minecraft и моды…";
inline constexpr std::string_view progress_upload_skin = "Загружаем скин…";
inline constexpr std::string_view progress_delete_skin = "Удаляем скин…";
inline constexpr std::string_view progress_upload_cape = "Загружаем плащ…";
inline constexpr std::string_view progress_delete_cape = "Удаляем плащ…";
inline constexpr std::string_view welcome = "Добро пожаловать, {}!";
inline constexpr std::string_view appearance_synced = "Внешний вид синхронизирован.";
inline constexpr std::string_view login_missing = "Введите имя аккаунта и пароль.";
inline constexpr std::string_view signed_out = "Вы вышли из аккаунта.";
inline constexpr std::string_view game_started = "Minecraft запущен. Приятной игры!";
inline constexpr std::string_view instance_ready = "Сборка полностью готова.";
inline constexpr std::string_view error_login =
    "Не удалось войти: проверьте имя аккаунта и пароль.";
inline constexpr std::string_view error_session =
    "Сессия устарела. Выйдите из аккаунта и войдите снова.";
inline constexpr std::string_view error_file = "Файл не принят: {}";
inline constexpr std::string_view error_other = "Ошибка: {}";
// After the first detail lines of an error, with the number of the others.
inline constexpr std::string_view more_details = "… и ещё {}";

// All of the above.
inline constexpr std::array<std::string_view, 65> all = {
    brand_glyph,
    brand_name,
    brand_tagline,
    nav_home_icon,
    nav_home,
    nav_skin_icon,
    nav_skin,
    version_line,
    status_signed_in,
    status_signed_out,
    home_title,
    home_subtitle,
    skin_title,
    skin_subtitle,
    skin_signed_out,
    reload_profile,
    profile_line,
    login_title,
    login_note,
    name_label,
    name_hint,
    password_label,
    password_hint,
    login_button,
    register_link,
    server_title,
    server_line,
    server_note,
    play_button,
    mods_title,
    mods_count,
    repair_button,
    account_title,
    logout_button,
    skin_card_title,
    skin_placeholder,
    model_classic,
    model_slim,
    skin_format,
    choose_skin,
    delete_skin,
    cape_card_title,
    cape_placeholder,
    cape_format,
    choose_cape,
    delete_cape,
    progress_appearance,
    progress_login,
    progress_play,
    progress_repair,
    progress_upload_skin,
    progress_delete_skin,
    progress_upload_cape,
    progress_delete_cape,
    welcome,
    appearance_synced,
    login_missing,
    signed_out,
    game_started,
    instance_ready,
    error_login,
    error_session,
    error_file,
    error_other,
    more_details,
};

}  // namespace quorvale::gui::text
