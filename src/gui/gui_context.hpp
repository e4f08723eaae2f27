#pragma once
// What the window shares with its workers (the repaint request, callable from any thread)
// and what the GUI thread uses to turn images into textures.

#include <cstdint>
#include <memory>
#include <string_view>

#include "gui/services.hpp"

namespace quorvale::gui {

// A texture on the renderer; released with its handle.
class Texture {
  public:
    virtual ~Texture() = default;
    // The toolkit's texture id.
    virtual void* id() const = 0;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
};

class GuiContext {
  public:
    virtual ~GuiContext() = default;
    // Any thread: draw another frame soon, even without input.
    virtual void request_repaint() = 0;
    // GUI thread: a texture from RGBA pixels, nearest-neighbour filtered, clamped, no
    // mipmaps.
    virtual std::unique_ptr<Texture> load_texture(std::string_view name,
                                                  const ColorImage& image) = 0;
};

}  // namespace quorvale::gui
