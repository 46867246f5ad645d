#pragma once
// What the app draws its canvases with: headless into a picture in memory (SDL's software renderer),
// or into a desktop window. Call `DrawFrame` after each frame's last step; `SavePng` writes what was
// drawn last; `Present` shows it in the window.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/render/DrawList.h"

namespace Engine {

class CanvasDrawer;
class GlyphAtlas;
class SdlBackend;
class SdlWindow;

class KX_API ScreenRenderer {
public:
    // Draws at `width` × `height` and sets the screen to that size.
    static std::unique_ptr<ScreenRenderer> Headless(std::int32_t width, std::int32_t height);
    // Opens a resizable window of that size; null, with the reason in `error`, when none can be opened.
    static std::unique_ptr<ScreenRenderer> Windowed(const std::string& title, std::int32_t width,
                                                    std::int32_t height, std::string* error = nullptr);
    ~ScreenRenderer();

    // Handles the window's events (pointer input, size changes); false once the window was closed.
    // Headless there is nothing to handle.
    bool PumpEvents();
    // Draws every active canvas as the scenes stand; a headless picture follows the screen's size.
    void DrawFrame();
    void Present();

    // What the last frame drew: rows from the top, 8-bit RGBA, `width()` × `height()`.
    std::vector<std::uint8_t> Pixels() const;
    bool SavePng(const std::filesystem::path& file) const;
    std::int32_t width() const;
    std::int32_t height() const;

    const DrawList& lastFrame() const noexcept { return list_; }
    SdlBackend& backend() noexcept { return *backend_; }
    SdlWindow* window() noexcept { return window_.get(); }

private:
    ScreenRenderer();

    std::unique_ptr<SdlWindow> window_;
    std::unique_ptr<SdlBackend> backend_;
    std::unique_ptr<GlyphAtlas> atlas_;
    std::unique_ptr<CanvasDrawer> drawer_;
    DrawList list_;
};

} // namespace Engine
