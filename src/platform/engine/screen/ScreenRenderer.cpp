/*
 * Ties a glyph atlas, a canvas drawer and an SDL backend into one frame pipeline. `DrawFrame` lets
 * the drawer fill the draw list, passes on the atlas pixels that changed and then has the backend
 * draw the list. Whether `window_` is set decides where sizes come from: headless, the backend
 * follows `Screen`; with a window, `Screen` follows the window.
 */
#include "platform/engine/screen/ScreenRenderer.h"

#include "platform/engine/render/Screen.h"
#include "platform/engine/screen/CanvasDrawer.h"
#include "platform/engine/screen/GlyphAtlas.h"
#include "platform/engine/render/PngFile.h"
#include "platform/engine/render/SdlBackend.h"
#include "platform/engine/screen/SdlWindow.h"

namespace Engine {

ScreenRenderer::ScreenRenderer()
    : atlas_(std::make_unique<GlyphAtlas>()), drawer_(std::make_unique<CanvasDrawer>(*atlas_)) {}

// Members are destroyed in reverse order of declaration: the drawer before the atlas it was given,
// the backend before the window whose handle it was made from.
ScreenRenderer::~ScreenRenderer() = default;

std::unique_ptr<ScreenRenderer> ScreenRenderer::Headless(std::int32_t width, std::int32_t height) {
    std::unique_ptr<ScreenRenderer> made(new ScreenRenderer());
    made->backend_ = SdlBackend::Headless(width, height);
    if (!made->backend_) return nullptr;
    // Set only once the backend exists, so a failed call leaves the screen's size as it was.
    Screen::SetResolution(width, height);
    return made;
}

std::unique_ptr<ScreenRenderer> ScreenRenderer::Windowed(const std::string& title, std::int32_t width,
                                                         std::int32_t height, std::string* error) {
    std::unique_ptr<ScreenRenderer> made(new ScreenRenderer());
    made->window_ = SdlWindow::Open(title, width, height, error);
    if (!made->window_) return nullptr;
    made->backend_ = SdlBackend::ForWindow(made->window_->handle());
    if (!made->backend_) {
        if (error) *error = "the window has no renderer";
        return nullptr;
    }
    return made;
}

bool ScreenRenderer::PumpEvents() {
    return !window_ || window_->PumpEvents();
}

void ScreenRenderer::DrawFrame() {
    if (!window_) backend_->Resize(Screen::width(), Screen::height());
    // Must come before `TakeChanged`: building the list can add glyphs to the atlas, and the
    // batches need those pixels uploaded before the backend draws them.
    drawer_->Draw(list_, backend_->width(), backend_->height());
    // Draw uploads a texture when it first meets it; only the atlas changes after that.
    if (const auto changed = atlas_->TakeChanged()) backend_->Refresh(*atlas_->texture(), *changed);
    backend_->Draw(list_);
}

void ScreenRenderer::Present() {
    backend_->Present();
}

std::vector<std::uint8_t> ScreenRenderer::Pixels() const {
    return backend_->ReadPixels();
}

bool ScreenRenderer::SavePng(const std::filesystem::path& file) const {
    return WritePng(file, width(), height(), Pixels());
}

std::int32_t ScreenRenderer::width() const {
    return backend_->width();
}

std::int32_t ScreenRenderer::height() const {
    return backend_->height();
}

} // namespace Engine
