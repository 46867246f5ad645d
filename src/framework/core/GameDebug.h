#pragma once
// A switchable stopwatch that writes timing lines, and the registry pairing inspectors with the objects
// they inspect.
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/core/FrameInterfaces.h"
#include "framework/core/GameDebugAttribute.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API GameDebug : public IUpdate {
public:
    GameDebug() = default;

    bool WatchTime() const { return watchTime; }
    void SetWatchTime(bool value) { watchTime = value; }
    bool DebugObject() const { return debugObject; }
    void SetDebugObject(bool value) { debugObject = value; }

    void Init(const DebugModule& module);
    void StartWatch();
    void PauseWatch();
    void ResumeWatch();
    void StopWatch(std::string_view msg);

    void RegisterObject(const KX::DebugObject& obj);
    void UnregisterObject(const KX::DebugObject& obj);

    void OnUpdate(float deltaTime) override;
    void DebugRegisterObject();

private:
    // Elapsed real time in 100-nanosecond ticks, read from the engine clock.
    class Stopwatch {
    public:
        void Reset();
        void Start();
        void Stop();
        std::int64_t ElapsedTicks() const;

    private:
        bool running = false;
        double startedAt = 0;
        double elapsed = 0;
    };

    bool watchTime = false;
    bool debugObject = false;
    std::unique_ptr<Stopwatch> stopwatch;
    std::vector<KX::DebugObject> debugObjects;
    std::unordered_map<std::type_index, std::unique_ptr<IDebug>> allDebugs;
};

} // namespace KX
