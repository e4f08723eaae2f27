#pragma once
// An unbounded first-in-first-out queue with any number of sending ends and one receiving
// end. Sending never blocks and fails only once the receiving end is gone; receiving never
// blocks.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvale::gui {

template <class T>
class Channel {
    struct Shared {
        std::mutex mutex;
        std::deque<T> queue;
        bool receiver_alive = true;
    };

  public:
    class Sender {
      public:
        // False when the receiving end is gone; the value is dropped then.
        bool send(T value) const {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) {
                return false;
            }
            shared_->queue.push_back(std::move(value));
            return true;
        }

      private:
        friend class Channel;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
      public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() {
            if (shared_) {
                std::lock_guard lock(shared_->mutex);
                shared_->receiver_alive = false;
                shared_->queue.clear();
            }
        }

        std::optional<T> try_receive() {
            std::lock_guard lock(shared_->mutex);
            if (shared_->queue.empty()) {
                return std::nullopt;
            }
            T value = std::move(shared_->queue.front());
            shared_->queue.pop_front();
            return value;
        }

      private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace quorvale::gui
