#pragma once
// The screen the app draws on. Any thread may read it.
#include <cstdint>

#include "platform/base/Export.h"

namespace Engine {

struct KX_API SleepTimeout {
    static constexpr int32_t NeverSleep = -1;
    static constexpr int32_t SystemSetting = -2;
};

class KX_API Screen {
public:
    static int32_t width();
    static int32_t height();
    // Negative sizes are an ArgumentOutOfRangeException.
    static void SetResolution(int32_t width, int32_t height);

    // Seconds of no input before the device may dim, or one of the SleepTimeout values.
    static int32_t sleepTimeout();
    static void SetSleepTimeout(int32_t value);
};

} // namespace Engine
