#pragma once
#include <cstdint>

// How the asset packages are played; the launcher only prints it.
enum class ResourcePlayMode : std::int32_t {
    EditorSimulateMode = 1,
    OfflinePlayMode = 2,
    HostPlayMode = 3,
    WebPlayMode = 4,
};
