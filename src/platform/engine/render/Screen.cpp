#include "platform/engine/render/Screen.h"

#include <atomic>

#include "platform/base/Errors.h"

namespace Engine {

namespace {
// Width and height change together, so a reader never sees one of an old size with one of a new.
std::atomic<uint64_t> gSize{(uint64_t{1920} << 32) | 1080};
std::atomic<int32_t> gSleepTimeout{SleepTimeout::SystemSetting};
} // namespace

int32_t Screen::width() {
    return static_cast<int32_t>(gSize.load() >> 32);
}

int32_t Screen::height() {
    return static_cast<int32_t>(gSize.load() & 0xffffffffu);
}

void Screen::SetResolution(int32_t width, int32_t height) {
    if (width < 0 || height < 0) throw Base::ArgumentOutOfRangeException("Screen sizes must not be negative");
    gSize.store((static_cast<uint64_t>(width) << 32) | static_cast<uint32_t>(height));
}

int32_t Screen::sleepTimeout() {
    return gSleepTimeout.load();
}

void Screen::SetSleepTimeout(int32_t value) {
    gSleepTimeout.store(value);
}

} // namespace Engine
