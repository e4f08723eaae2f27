#pragma once
// Receivers of download progress. Every call comes from the downloading thread, one at a
// time; values are counts of entries and bytes (byte counts wrap at 2^32).

#include <cstdint>

#include "base/install_event.hpp"

namespace windlass::download {

class DownloadHandler {
  public:
    virtual ~DownloadHandler() = default;
    virtual void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                             std::uint32_t total_size) = 0;
};

class NullDownloadHandler final : public DownloadHandler {
  public:
    void on_progress(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
};

// Passes every call on unchanged.
class ForwardingDownloadHandler : public DownloadHandler {
  public:
    explicit ForwardingDownloadHandler(DownloadHandler& inner) : inner_(inner) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        inner_.on_progress(count, total_count, size, total_size);
    }

  private:
    DownloadHandler& inner_;
};

// Turns every call into one TransferProgress event of an install.
class DownloadProgressAdapter final : public DownloadHandler {
  public:
    explicit DownloadProgressAdapter(base::InstallHandler& inner) : inner_(inner) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        inner_.on_event(base::InstallEvent(
            base::InstallEvent::TransferProgress{count, total_count, size, total_size}));
    }

  private:
    base::InstallHandler& inner_;
};

}  // namespace windlass::download
