#pragma once
// What the app knows about itself and its device. The app (or a test) sets it once at start with
// Configure; every getter may be called from any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Export.h"

namespace Engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

enum class RuntimePlatform { LinuxPlayer, Android };

struct KX_API ApplicationSettings {
    std::string identifier = "com.kx.game";
    std::string version = "1.0.0";
    // Folders, without a trailing "/". Empty streaming assets: none shipped; empty persistent data:
    // nothing is kept across runs.
    std::string streamingAssetsPath{};
    std::string persistentDataPath{};
    // Absent: what the device's network interfaces say.
    std::optional<NetworkReachability> internetReachability{};
    bool runInBackground = false;
    int32_t screenWidth = 1920;
    int32_t screenHeight = 1080;
};

class KX_API Application {
public:
    // Replaces every setting, resets the screen (the given size, the system sleep time-out) and clears
    // a pending Quit.
    static void Configure(const ApplicationSettings& settings);

    static std::string identifier();
    static std::string version();
    static std::string streamingAssetsPath();
    static std::string persistentDataPath();
    static RuntimePlatform platform();

    static NetworkReachability internetReachability();
    // Absent returns to what the device says.
    static void SetInternetReachability(std::optional<NetworkReachability> reachability);

    static bool runInBackground();
    static void SetRunInBackground(bool value);

    // Asks the frame loop to end after the current frame.
    static void Quit(int32_t exitCode = 0);
    static bool QuitRequested();
    static int32_t exitCode();
};

} // namespace Engine
