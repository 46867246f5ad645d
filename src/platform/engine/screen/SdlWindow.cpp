/*
 * Opens an SDL window and translates its events into engine calls. `PumpEvents` empties the queue
 * through `Handle`, which turns mouse and touch positions into screen pixels counted from the
 * bottom-left and passes them to `PointerInput`. Mouse buttons have fixed negative pointer ids,
 * while `fingers_` lends touches ids from 0 upward until the finger lifts. Closing only sets
 * `closed_`; the window itself lives until the object is destroyed.
 */
#include "platform/engine/screen/SdlWindow.h"

#include <SDL.h>

#include <algorithm>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/ui/PointerInput.h"

namespace Engine {

namespace {

std::int32_t MousePointer(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return -1;
    case SDL_BUTTON_RIGHT:
        return -2;
    case SDL_BUTTON_MIDDLE:
        return -3;
    default:
        // Here 0 means a button that is not passed on; `Handle` drops it before it could be taken
        // for the first finger's id.
        return 0;
    }
}

} // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, std::int32_t width, std::int32_t height,
                                           std::string* error) {
    // Touches come as touches; the mouse is not made from them, nor they from the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        // The message is read before the subsystem is shut down, so that the shutdown cannot
        // replace it.
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<SdlWindow> made(new SdlWindow(window));
    // The size is asked back from the window because, with high DPI allowed, its pixels can
    // outnumber the requested points: 1280 points across can be 2560 pixels.
    Screen::SetResolution(made->width(), made->height());
    return made;
}

SdlWindow::SdlWindow(SDL_Window* window) : window_(window) {}

SdlWindow::~SdlWindow() {
    SDL_DestroyWindow(window_);
    // SDL counts subsystem starts, so this balances the one successful start in `Open`.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::int32_t SdlWindow::width() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return w;
}

std::int32_t SdlWindow::height() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return h;
}

bool SdlWindow::PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        Handle(event);
    return !closed_;
}

Vector2 SdlWindow::FromWindow(float x, float y) const {
    int points = 0;
    int pointsHigh = 0;
    SDL_GetWindowSize(window_, &points, &pointsHigh);
    // With 800 × 600 points shown on 1600 × 1200 pixels the scale is 2, and a click at (100, 50)
    // becomes (200, 1100). A window without width keeps scale 1 instead of dividing by zero.
    const float scale = points > 0 ? static_cast<float>(width()) / static_cast<float>(points) : 1.0f;
    return {x * scale, static_cast<float>(height()) - y * scale};
}

std::int32_t SdlWindow::FingerPointer(std::int64_t finger, bool pressed) {
    if (const auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    // A move or release of a finger whose press was not seen gets a negative id, which `Handle`
    // ignores.
    if (!pressed) return -100;
    std::int32_t id = 0;
    // Takes the lowest free id: with fingers 0 and 1 down, lifting 0 makes the next touch 0 again,
    // while 1 keeps its number.
    while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& entry) { return entry.second == id; }))
        ++id;
    fingers_.emplace(finger, id);
    return id;
}

void SdlWindow::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        // Asks for the size in pixels, since the event itself carries it in window points.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Screen::SetResolution(width(), height());
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Runtime::Instance().SetApplicationFocus(true);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Runtime::Instance().SetApplicationFocus(false);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const std::int32_t pointer = MousePointer(event.button.button);
        if (event.button.which == SDL_TOUCH_MOUSEID || pointer == 0) break;
        const Vector2 at = FromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN)
            PointerInput::Press(pointer, at);
        else
            PointerInput::Release(pointer, at);
        break;
    }
    case SDL_MOUSEMOTION: {
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        const Vector2 at = FromWindow(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        PointerInput::Move(-1, at);
        // The left pointer moves even with no button held, so hovering is reported; the right and
        // middle ones move only while their button is down.
        if (event.motion.state & SDL_BUTTON_RMASK) PointerInput::Move(-2, at);
        if (event.motion.state & SDL_BUTTON_MMASK) PointerInput::Move(-3, at);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const std::int32_t pointer = FingerPointer(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
        if (pointer < 0) break;
        // SDL gives touches as fractions of the window from the top-left: (0.25, 0.25) in 1000 ×
        // 800 pixels becomes (250, 600).
        const Vector2 at(event.tfinger.x * static_cast<float>(width()),
                         (1.0f - event.tfinger.y) * static_cast<float>(height()));
        if (event.type == SDL_FINGERDOWN) PointerInput::Press(pointer, at);
        if (event.type == SDL_FINGERMOTION) PointerInput::Move(pointer, at);
        if (event.type == SDL_FINGERUP) {
            PointerInput::Release(pointer, at);
            // Frees the id only after the release has been reported under it.
            fingers_.erase(event.tfinger.fingerId);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace Engine
