#include "gui/launcher_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "../../windlass/tests/support/thread_wait.hpp"
#include "gui/unicode.hpp"

namespace quorvale::gui {
namespace {

// Adds itself to a counter owned by someone else and takes itself off again on destruction, so a
// test can see that a replaced texture was released. The counter must outlive the texture: tests
// declare the Fixture before the app, so the app and its textures go first.
class FakeTexture final : public Texture {
  public:
    FakeTexture(std::string name, std::uint32_t width, std::uint32_t height, int* alive)
        : name(std::move(name)), width_(width), height_(height), alive_(alive) {
        ++*alive_;
    }
    ~FakeTexture() override { --*alive_; }
    void* id() const override { return nullptr; }
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::string name;

  private:
    std::uint32_t width_, height_;
    int* alive_;
};

// Counts repaint requests so that a test can wait for a worker to have posted.
class FakeContext final : public GuiContext {
  public:
    void request_repaint() override {
        std::lock_guard lock(mutex_);
        ++repaints_;
        changed_.notify_all();
    }
    std::unique_ptr<Texture> load_texture(std::string_view name, const ColorImage& image) override {
        return std::make_unique<FakeTexture>(std::string(name), image.width, image.height,
                                             &live_textures);
    }
    // Waits until `count` repaints have been requested in all.
    bool wait_for_repaints(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, windlass::test_support::thread_wait(),
                                 [&] { return repaints_ >= count; });
    }
    int live_textures = 0;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int repaints_ = 0;
};

ColorImage image(std::uint32_t width, std::uint32_t height) {
    // Starting from std::size_t keeps the whole product in that type. Four bytes for each pixel:
    // 64 by 32 gives 8192 bytes, all 255.
    return {width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
}

// The flags decide only whether images are attached; the Appearance part carries the skin address
// either way. With skin false the result therefore describes a skin whose picture did not arrive.
LoadedAppearance loaded(std::string model, bool skin, bool cape) {
    LoadedAppearance value{Appearance{"wrenfield", "0f6c1e22-8a4e-4f0b-9d5e-2d1f8f0d9a11",
                                      std::move(model), "https://s/skin", std::nullopt},
                           std::nullopt, std::nullopt};
    if (skin) {
        value.skin = image(64, 64);
    }
    if (cape) {
        value.cape = image(64, 32);
    }
    return value;
}

// Gives null both for an empty pointer and for a texture of another type, so ASSERT_TRUE on the
// result guards the member access that follows. The pointer is borrowed and dies with the app's
// texture.
const FakeTexture* fake(const std::unique_ptr<Texture>& texture) {
    return dynamic_cast<const FakeTexture*>(texture.get());
}

// What the fake services were asked.
struct Calls {
    std::mutex mutex;
    std::vector<std::string> log;
    void add(std::string entry) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can compare it while a worker may still be
    // adding entries.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return log;
    }
};

// Holds a fake service until the test lets it go on; open unless closed.
class Gate {
  public:
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

struct Fixture {
    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    std::shared_ptr<Gate> reload_gate = std::make_shared<Gate>();
    std::shared_ptr<WindowServices> services = std::make_shared<WindowServices>();
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    explicit Fixture(std::optional<std::string> saved = std::nullopt) {
        auto log = calls;
        services->saved_player_name = [saved] { return saved; };
        services->login = [log](const std::string& name,
                                const std::string& password) -> Outcome<void> {
            log->add("login [" + name + "] [" + password + "]");
            if (password == "wrong") {
                return std::unexpected(std::string(
                    "Quorvale rejected the login: HTTP status client error (401 Unauthorized)"));
            }
            return {};
        };
        services->reload_appearance = [log, gate = reload_gate]() -> Outcome<LoadedAppearance> {
            gate->pass();
            log->add("reload");
            return loaded("slim", true, true);
        };
        services->upload_texture =
            [log](const std::filesystem::path& file, const std::string& kind,
                  const std::optional<std::string>& model) -> Outcome<LoadedAppearance> {
            log->add("upload " + file.string() + " " + kind + " " + model.value_or("(none)"));
            return loaded("classic", true, false);
        };
        services->delete_texture = [log](const std::string& kind) -> Outcome<LoadedAppearance> {
            log->add("delete " + kind);
            return loaded("classic", false, false);
        };
        services->start_game = [log]() -> Outcome<void> {
            log->add("play");
            return {};
        };
        services->install_instance = [log]() -> Outcome<void> {
            log->add("repair");
            return std::unexpected(std::string("Minecraft/Forge installation failed: boom"));
        };
        services->logout = [log]() -> Outcome<void> {
            log->add("logout");
            return {};
        };
    }

    // The returned app is built directly in the caller's variable, so LauncherApp needs neither a
    // copy nor a move for this.
    LauncherApp make() { return LauncherApp(context, services); }
};

WorkerMessage appearance_ok(LoadedAppearance value) {
    return {WorkerMessage::AppearanceLoaded{std::move(value)}};
}
WorkerMessage appearance_failed(std::string text) {
    return {WorkerMessage::AppearanceLoaded{std::unexpected(std::move(text))}};
}

TEST(LauncherApp, StartsSignedOutWithoutASavedSession) {
    Fixture f;
    LauncherApp app = f.make();
    EXPECT_FALSE(app.player_name);
    EXPECT_EQ(app.name_input, "");
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.page, Page::Home);
    EXPECT_EQ(app.skin_model, "classic");
    EXPECT_FALSE(app.result_line);
    EXPECT_TRUE(f.calls->all().empty());
}

TEST(LauncherApp, SavedSessionLoadsTheAppearanceAtOnce) {
    Fixture f("wrenfield");
    LauncherApp app = f.make();
    EXPECT_EQ(app.player_name, "wrenfield");
    EXPECT_EQ(app.name_input, "wrenfield");
    // Reliable however fast the worker is: its message waits in the queue until drain_messages, so
    // the app is still busy here.
    EXPECT_TRUE(app.busy);
    EXPECT_EQ(app.progress, "Загружаем внешний вид…");
    ASSERT_TRUE(f.context->wait_for_repaints(1));
    app.drain_messages();
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.progress, "");
    EXPECT_EQ(app.result_line, "Внешний вид синхронизирован.");
    EXPECT_TRUE(app.result_ok);
    EXPECT_EQ(app.skin_model, "slim");
    ASSERT_TRUE(fake(app.skin_texture));
    EXPECT_EQ(fake(app.skin_texture)->name, "player-skin");
    ASSERT_TRUE(fake(app.cape_texture));
    EXPECT_EQ(fake(app.cape_texture)->name, "player-cape");
    EXPECT_EQ(fake(app.cape_texture)->height(), 32u);
    ASSERT_TRUE(app.appearance);
    EXPECT_EQ(app.appearance->name, "wrenfield");
}

TEST(LauncherApp, RefusedFormsStartNoWorkerAndEmptyThePassword) {
    struct Case {
        const char* name;
        const char* password;
    };
    // The blank names are plain spaces, then a tab with an ideographic and a no-break space, so
    // the check must use the Unicode trimming and not just ASCII.
    for (const Case& c : {Case{"   ", "correct horse"}, Case{"wrenfield", ""},
                          Case{"\t\u3000\u00a0", "x"}, Case{"", ""}}) {
        Fixture f;
        LauncherApp app = f.make();
        app.name_input = c.name;
        app.password_input = c.password;
        app.submit_login();
        EXPECT_EQ(app.result_line, "Введите имя аккаунта и пароль.") << c.name;
        EXPECT_FALSE(app.result_ok);
        EXPECT_FALSE(app.busy);
        EXPECT_EQ(app.progress, "");
        EXPECT_EQ(app.password_input, "");
        // Only the password is wiped; the name stays exactly as typed, blanks included.
        EXPECT_EQ(app.name_input, c.name);
        EXPECT_TRUE(f.calls->all().empty());
    }
}

TEST(LauncherApp, SignInTrimsTheNameThenLoadsTheAppearance) {
    Fixture f;
    LauncherApp app = f.make();
    app.result_line = "old line";
    app.name_input = "  wrenfield\u3000";
    app.password_input = " pass word ";
    // The appearance load waits, so that the login's message is drained alone.
    f.reload_gate->close();
    app.submit_login();
    EXPECT_TRUE(app.busy);
    EXPECT_EQ(app.progress, "Входим в Quorvale…");
    EXPECT_FALSE(app.result_line);
    EXPECT_EQ(app.password_input, "");
    EXPECT_EQ(app.name_input, "  wrenfield\u3000");
    ASSERT_TRUE(f.context->wait_for_repaints(1));
    app.drain_messages();
    EXPECT_EQ(app.player_name, "wrenfield");
    EXPECT_EQ(app.result_line, "Добро пожаловать, wrenfield!");
    EXPECT_TRUE(app.result_ok);
    // Busy again at once: the appearance load follows, keeping the welcome line.
    EXPECT_TRUE(app.busy);
    EXPECT_EQ(app.progress, "Загружаем внешний вид…");
    f.reload_gate->open();
    ASSERT_TRUE(f.context->wait_for_repaints(2));
    app.drain_messages();
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.result_line, "Внешний вид синхронизирован.");
    EXPECT_EQ(f.calls->all(),
              (std::vector<std::string>{"login [wrenfield] [ pass word ]", "reload"}));
}

TEST(LauncherApp, WrongPasswordReadsAsFailedSignIn) {
    Fixture f;
    LauncherApp app = f.make();
    app.name_input = "wrenfield";
    app.password_input = "wrong";
    app.submit_login();
    ASSERT_TRUE(f.context->wait_for_repaints(1));
    app.drain_messages();
    EXPECT_FALSE(app.player_name);
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.result_line, "Не удалось войти: проверьте имя аккаунта и пароль.");
    EXPECT_FALSE(app.result_ok);
}

TEST(LauncherApp, AppearanceMessages) {
    Fixture f;
    LauncherApp app = f.make();
    app.busy = true;
    app.progress = "x";
    app.apply(appearance_ok(loaded("slim", true, true)));
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.progress, "");
    EXPECT_EQ(f.context->live_textures, 2);
    // Kept only to compare addresses: the same pointer after a failed load shows that the texture
    // was not rebuilt.
    const Texture* first_skin = app.skin_texture.get();

    // A failure leaves textures, appearance and model as they were.
    app.skin_model = "classic";
    app.apply(appearance_failed("cannot reach Quorvale profile service: refused"));
    EXPECT_EQ(app.result_line, "Ошибка: cannot reach Quorvale profile service: refused");
    EXPECT_FALSE(app.result_ok);
    EXPECT_EQ(app.skin_texture.get(), first_skin);
    EXPECT_EQ(app.skin_model, "classic");
    EXPECT_TRUE(app.appearance);

    // An error with this beginning is worded as a rejected file, unlike the general "Ошибка:" line
    // above.
    app.apply(appearance_failed("invalid textures property: bad"));
    EXPECT_EQ(app.result_line, "Файл не принят: invalid textures property: bad");

    // A skin whose download failed clears the preview; the old texture is released.
    app.apply(appearance_ok(loaded("weird", false, true)));
    EXPECT_FALSE(app.skin_texture);
    EXPECT_TRUE(app.cape_texture);
    // Both old textures are gone and one new cape was made, so the count falls from 2 to 1.
    EXPECT_EQ(f.context->live_textures, 1);
    EXPECT_EQ(app.skin_model, "weird");
    EXPECT_EQ(app.result_line, "Внешний вид синхронизирован.");
    EXPECT_TRUE(app.result_ok);
}

TEST(LauncherApp, TaskMessagesAndTwoInOneFrame) {
    Fixture f;
    LauncherApp app = f.make();
    app.apply({WorkerMessage::TaskFinished{std::string("Сборка полностью готова.")}});
    EXPECT_EQ(app.result_line, "Сборка полностью готова.");
    EXPECT_TRUE(app.result_ok);
    app.apply({WorkerMessage::TaskFinished{std::unexpected(std::string(
        "the saved session expired; run `quorvale login <name>` again: HTTP status (403)"))}});
    EXPECT_EQ(app.result_line, "Сессия устарела. Выйдите из аккаунта и войдите снова.");
    EXPECT_FALSE(app.result_ok);

    app.busy = true;
    // Both messages are queued before a single drain, which must apply them in order: the second
    // sets the final line and nothing is left to receive.
    app.sender.send({WorkerMessage::TaskFinished{std::string("first")}});
    app.sender.send({WorkerMessage::TaskFinished{std::unexpected(std::string("second"))}});
    app.drain_messages();
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.result_line, "Ошибка: second");
    EXPECT_FALSE(app.receiver.try_receive());
}

// A failed install's downloads reach the window as the error's detail lines: the first three
// stand under the error line, then how many more there are. The next result line, or a
// starter that clears it, takes them away.
TEST(LauncherApp, FailedDownloadsStandUnderTheErrorLine) {
    auto line = [](int i) {
        return "Download failed: https://h/f" + std::to_string(i) + ".jar -> /d/f" +
               std::to_string(i) + ".jar (internal: write: No space left on device)";
    };
    struct Case {
        int failed;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {0, {}},
        {1, {line(0)}},
        {3, {line(0), line(1), line(2)}},
        {4, {line(0), line(1), line(2), "… и ещё 1"}},
        {8, {line(0), line(1), line(2), "… и ещё 5"}},
    };
    for (const Case& c : cases) {
        Fixture f("wrenfield");
        std::vector<std::string> details;
        for (int i = 0; i < c.failed; ++i)
            details.push_back(line(i));
        f.services->install_instance = [details]() -> Outcome<void> {
            return std::unexpected(
                Failure("Minecraft/Forge installation failed: download: 8 errors over 28 entries",
                        details));
        };
        LauncherApp app = f.make();
        ASSERT_TRUE(f.context->wait_for_repaints(1));
        app.drain_messages();
        app.start_repair();
        ASSERT_TRUE(f.context->wait_for_repaints(2));
        app.drain_messages();
        EXPECT_EQ(
            app.result_line,
            "Ошибка: Minecraft/Forge installation failed: download: 8 errors over 28 entries");
        EXPECT_FALSE(app.result_ok);
        EXPECT_EQ(app.result_details, c.shown) << c.failed;

        // The appearance load keeps the result line, and its lines with it, until its own
        // result replaces them.
        app.start_appearance_load();
        EXPECT_EQ(app.result_details, c.shown);
        ASSERT_TRUE(f.context->wait_for_repaints(3));
        app.drain_messages();
        EXPECT_EQ(app.result_line, "Внешний вид синхронизирован.");
        EXPECT_TRUE(app.result_details.empty());
    }
    // A starter that clears the result line clears its detail lines.
    Fixture f;
    LauncherApp app = f.make();
    app.apply({WorkerMessage::TaskFinished{std::unexpected(Failure("x", {"a", "b"}))}});
    EXPECT_EQ(app.result_details, (std::vector<std::string>{"a", "b"}));
    app.start_play("…");
    EXPECT_FALSE(app.result_line);
    EXPECT_TRUE(app.result_details.empty());
}

TEST(LauncherApp, EveryStarterMarksBusyAndRunsItsOperation) {
    struct Case {
        const char* progress;
        // True only for the appearance load, which must not erase the welcome line shown after
        // signing in.
        bool keeps_result;
        std::function<void(LauncherApp&)> start;
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"Загружаем внешний вид…", true, [](LauncherApp& a) { a.start_appearance_load(); },
         "reload", "Внешний вид синхронизирован."},
        {"Проверяем сборку и запускаем игру…", false,
         [](LauncherApp& a) { a.start_play("Проверяем сборку и запускаем игру…"); }, "play",
         "Minecraft запущен. Приятной игры!"},
        {"Проверяем Minecraft и моды…", false, [](LauncherApp& a) { a.start_repair(); }, "repair",
         "Ошибка: Minecraft/Forge installation failed: boom"},
        {"Загружаем скин…", false, [](LauncherApp& a) { a.start_upload_skin("/p/skin.png"); },
         "upload /p/skin.png skin slim", "Внешний вид синхронизирован."},
        {"Загружаем плащ…", false, [](LauncherApp& a) { a.start_upload_cape("/p/cape.png"); },
         "upload /p/cape.png cape (none)", "Внешний вид синхронизирован."},
        {"Удаляем скин…", false, [](LauncherApp& a) { a.start_delete_skin(); }, "delete skin",
         "Внешний вид синхронизирован."},
        {"Удаляем плащ…", false, [](LauncherApp& a) { a.start_delete_cape(); }, "delete cape",
         "Внешний вид синхронизирован."},
    };
    for (const Case& c : cases) {
        // A new Fixture for each case starts the repaint count at zero and the log empty, so
        // exactly one logged call can be expected at the end.
        Fixture f;
        LauncherApp app = f.make();
        // Differs from the initial "classic", so the skin upload's log entry shows that the
        // current choice is sent.
        app.skin_model = "slim";
        app.result_line = "before";
        c.start(app);
        EXPECT_TRUE(app.busy) << c.call;
        EXPECT_EQ(app.progress, c.progress);
        EXPECT_EQ(app.result_line.has_value(), c.keeps_result) << c.call;
        ASSERT_TRUE(f.context->wait_for_repaints(1));
        app.drain_messages();
        EXPECT_FALSE(app.busy);
        EXPECT_EQ(app.result_line, c.result) << c.call;
        EXPECT_EQ(f.calls->all(), std::vector<std::string>{c.call});
    }
}

TEST(LauncherApp, SignOut) {
    Fixture f("wrenfield");
    LauncherApp app = f.make();
    // Lets the initial load finish first, so that there is an appearance, a "slim" model and a
    // texture whose fate after signing out can be checked.
    ASSERT_TRUE(f.context->wait_for_repaints(1));
    app.drain_messages();
    app.sign_out();
    EXPECT_FALSE(app.player_name);
    EXPECT_FALSE(app.appearance);
    EXPECT_EQ(app.result_line, "Вы вышли из аккаунта.");
    EXPECT_TRUE(app.result_ok);
    EXPECT_EQ(app.name_input, "wrenfield");
    EXPECT_EQ(app.skin_model, "slim");
    EXPECT_TRUE(app.skin_texture);

    // A failure is shown in English as it stands, and the player stays signed in.
    Fixture g("wrenfield");
    g.services->logout = []() -> Outcome<void> {
        return std::unexpected(std::string("cannot remove /d/session.json: Permission denied"));
    };
    LauncherApp other = g.make();
    // No drain follows, so the outcome of the load begun at construction cannot overwrite the line
    // set by sign_out.
    other.sign_out();
    EXPECT_EQ(other.player_name, "wrenfield");
    EXPECT_EQ(other.result_line, "cannot remove /d/session.json: Permission denied");
    EXPECT_FALSE(other.result_ok);
}

TEST(LauncherApp, WorkerOutlivingTheWindowDropsItsMessage) {
    Fixture f;
    // Shared with the worker, which may outlive the test if it fails.
    auto gate = std::make_shared<Gate>();
    gate->close();
    f.services->start_game = [gate]() -> Outcome<void> {
        gate->pass();
        return {};
    };
    {
        LauncherApp app = f.make();
        app.start_play("…");
    }
    gate->open();
    // The worker still asks for a repaint after its post failed.
    EXPECT_TRUE(f.context->wait_for_repaints(1));
}

// A worker that cannot be started ends the program with a report instead of leaving the
// window busy for good.
TEST(LauncherAppDeathTest, WorkerThatCannotStartEndsTheProgramWithAReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fixture f;
    auto no_thread = [](std::move_only_function<void()>) -> std::expected<void, std::error_code> {
        return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_EXIT(
        {
            LauncherApp app(f.context, f.services, no_thread);
            app.start_play("…");
        },
        ::testing::ExitedWithCode(1), "Error: cannot start a worker thread of the window");
}

TEST(Unicode, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode_space("  a b  "), "a b");
    EXPECT_EQ(trim_unicode_space("\u3000\u00a0\u2003wren\u2028\t\n"), "wren");
    EXPECT_EQ(trim_unicode_space("\u200bwren"), "\u200bwren");  // zero-width space is no space
    EXPECT_EQ(trim_unicode_space("   "), "");
    // A byte that is not valid UTF-8 is kept as it is, and the space after it is still trimmed.
    EXPECT_EQ(trim_unicode_space("\xff "), "\xff");
    // Two and three bytes of UTF-8 decode to one code point each.
    EXPECT_EQ(code_points("я●"), (std::vector<char32_t>{0x44F, 0x25CF}));
}

}  // namespace
}  // namespace quorvale::gui
