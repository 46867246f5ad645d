#include "platform/engine/io/Application.h"

#include <atomic>
#include <mutex>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/base/SystemCalls.h"
#include "platform/engine/render/Screen.h"

namespace Engine {

namespace {

std::mutex gMutex;
ApplicationSettings gSettings;
std::atomic<bool> gRunInBackground{false};
std::atomic<bool> gQuitRequested{false};
std::atomic<int32_t> gExitCode{0};

// Returns a copy made under the lock, so the result stays valid when Configure replaces the
// settings.
template <class Member> auto Read(Member member) {
    std::lock_guard lock(gMutex);
    return gSettings.*member;
}

// A desktop has no carrier network: any interface that is up and has an address is a local network.
NetworkReachability DeviceReachability() {
    const auto interfaces = Base::SystemCalls::InterfaceAddresses();
    NetworkReachability reachability = NetworkReachability::NotReachable;
    for (const ifaddrs* entry = interfaces.get(); entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if (!entry->ifa_addr || (flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING))
            continue;
        if (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6) {
            reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
            break;
        }
    }
    return reachability;
}

} // namespace

void Application::Configure(const ApplicationSettings& settings) {
    Screen::SetResolution(settings.screenWidth, settings.screenHeight);
    Screen::SetSleepTimeout(SleepTimeout::SystemSetting);
    {
        // The lock covers only the copy; the screen calls above run without it.
        std::lock_guard lock(gMutex);
        gSettings = settings;
    }
    gRunInBackground.store(settings.runInBackground);
    gExitCode.store(0);
    gQuitRequested.store(false);
}

std::string Application::identifier() {
    return Read(&ApplicationSettings::identifier);
}

std::string Application::version() {
    return Read(&ApplicationSettings::version);
}

std::string Application::streamingAssetsPath() {
    return Read(&ApplicationSettings::streamingAssetsPath);
}

std::string Application::persistentDataPath() {
    return Read(&ApplicationSettings::persistentDataPath);
}

RuntimePlatform Application::platform() {
#ifdef __ANDROID__
    return RuntimePlatform::Android;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

NetworkReachability Application::internetReachability() {
    // An override wins. Read has released the lock by now, so the interface walk doesn't hold up
    // other readers.
    if (auto chosen = Read(&ApplicationSettings::internetReachability)) return *chosen;
    return DeviceReachability();
}

void Application::SetInternetReachability(std::optional<NetworkReachability> reachability) {
    std::lock_guard lock(gMutex);
    gSettings.internetReachability = reachability;
}

bool Application::runInBackground() {
    // Reads the atomic, because SetRunInBackground doesn't update the copy in gSettings.
    return gRunInBackground.load();
}

void Application::SetRunInBackground(bool value) {
    gRunInBackground.store(value);
}

void Application::Quit(int32_t exitCode) {
    // Stored before the flag, so a thread that sees the quit request also sees its exit code.
    gExitCode.store(exitCode);
    gQuitRequested.store(true);
}

bool Application::QuitRequested() {
    return gQuitRequested.load();
}

int32_t Application::exitCode() {
    return gExitCode.load();
}

} // namespace Engine
