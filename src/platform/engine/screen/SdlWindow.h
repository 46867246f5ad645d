#pragma once
// A resizable desktop window. Its events feed the engine: the mouse (left, right, middle button as
// pointers -1, -2, -3) and touches (each finger a pointer numbered from 0 while it is down) go to
// `PointerInput` in screen pixels from the bottom-left, and a size change sets `Screen`'s resolution,
// which the canvas scalers follow; gaining and losing the focus is reported as the application's focus.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"

struct SDL_Window;
union SDL_Event;

namespace Engine {

class KX_API SdlWindow {
public:
    // Null when no window can be opened (no display); `error` then says why.
    static std::unique_ptr<SdlWindow> Open(const std::string& title, std::int32_t width, std::int32_t height,
                                           std::string* error = nullptr);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* handle() const noexcept { return window_; }
    // The drawing area in pixels.
    std::int32_t width() const;
    std::int32_t height() const;

    // Handles the events that arrived; false once the window was closed.
    bool PumpEvents();
    bool closed() const noexcept { return closed_; }

private:
    explicit SdlWindow(SDL_Window* window);
    void Handle(const SDL_Event& event);
    // Window coordinates (points, origin top-left) to screen pixels from the bottom-left.
    Vector2 FromWindow(float x, float y) const;
    std::int32_t FingerPointer(std::int64_t finger, bool pressed);

    SDL_Window* window_;
    bool closed_ = false;
    std::unordered_map<std::int64_t, std::int32_t> fingers_;
};

} // namespace Engine
