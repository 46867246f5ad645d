#pragma once
#include <cstdint>

// How the asset packages are played; the launcher only prints it.
enum class ResourcePlayMode : std::int32_t {
    EditorSimulateMode = 1,
    OfflinePlayMode = 2,
    HostPlayMode = 3,
    WebPlayMode = 4,
};

// The value's name, as the launcher's log prints it.
constexpr const char* ToString(ResourcePlayMode mode) {
    switch (mode) {
    case ResourcePlayMode::EditorSimulateMode:
        return "EditorSimulateMode";
    case ResourcePlayMode::OfflinePlayMode:
        return "OfflinePlayMode";
    case ResourcePlayMode::HostPlayMode:
        return "HostPlayMode";
    case ResourcePlayMode::WebPlayMode:
        return "WebPlayMode";
    }
    return "";
}
