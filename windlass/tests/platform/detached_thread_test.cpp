#include "platform/detached_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "../support/thread_wait.hpp"

namespace windlass::platform {
namespace {

using test_support::thread_wait;

struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::thread::id> ran_on;
    std::optional<std::thread::id> destroyed_on;
    bool ran_before_destroyed = false;
};

// Work that notes the thread it runs on and the one its last owner destroys it on; a
// moved-from copy notes nothing.
class NotingWork {
  public:
    explicit NotingWork(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    NotingWork(NotingWork&&) noexcept = default;
    NotingWork& operator=(NotingWork&&) = delete;
    ~NotingWork() {
        if (!record_) return;
        std::lock_guard lock(record_->mutex);
        record_->destroyed_on = std::this_thread::get_id();
        record_->ran_before_destroyed = record_->ran_on.has_value();
        record_->changed.notify_all();
    }
    void operator()() {
        std::lock_guard lock(record_->mutex);
        record_->ran_on = std::this_thread::get_id();
    }

  private:
    std::shared_ptr<Record> record_;
};

TEST(DetachedThread, RunsTheWorkOnItsOwnThreadAndDestroysItThere) {
    auto record = std::make_shared<Record>();
    ASSERT_TRUE(start_detached_thread(NotingWork(record)));
    std::unique_lock lock(record->mutex);
    ASSERT_TRUE(record->changed.wait_for(lock, thread_wait(),
                                         [&] { return record->destroyed_on.has_value(); }))
        << "the work was not destroyed within " << thread_wait().count() << " s";
    EXPECT_TRUE(record->ran_before_destroyed);
    ASSERT_TRUE(record->ran_on);
    EXPECT_NE(*record->ran_on, std::this_thread::get_id());
    EXPECT_EQ(*record->destroyed_on, *record->ran_on);

    // Nothing to run is refused rather than run.
    auto empty = start_detached_thread({});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), std::errc::invalid_argument);
}

// Started one after another, each waited for, every thread runs soon after its start: one
// that stalls for seconds (as winpthreads' detached threads do under Wine on a busy
// machine) fails.
TEST(DetachedThread, EveryOneOfManyStartsRunsSoon) {
    constexpr int starts = 200;
    struct Runs {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };
    auto runs = std::make_shared<Runs>();
    for (int i = 1; i <= starts; ++i) {
        ASSERT_TRUE(start_detached_thread([runs] {
            std::lock_guard lock(runs->mutex);
            ++runs->count;
            runs->changed.notify_all();
        })) << "start "
            << i;
        std::unique_lock lock(runs->mutex);
        ASSERT_TRUE(runs->changed.wait_for(lock, thread_wait(), [&] { return runs->count == i; }))
            << "thread " << i << " of " << starts << " had not run " << thread_wait().count()
            << " s after its start";
    }
}

}  // namespace
}  // namespace windlass::platform
