#pragma once
// The loader layer's event handler: every event of the inner layers goes on, unchanged,
// to the caller's handler (a caller answering through an event's references is heard).

#include "base/install_event.hpp"

namespace windlass::forge {

class ForgeHandler final : public base::InstallHandler {
  public:
    explicit ForgeHandler(base::InstallHandler& caller) : caller_(caller) {}
    void on_event(const base::InstallEvent& event) override { caller_.on_event(event); }

  private:
    base::InstallHandler& caller_;
};

}  // namespace windlass::forge
