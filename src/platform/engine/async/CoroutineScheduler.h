#pragma once
// Keeps the started sequences of all behaviours and resumes the waiting ones when their wait is over.
#include <memory>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/async/Coroutine.h"

namespace Engine {

struct KX_API CoroutineEntry {
    Behaviour* owner = nullptr;
    Coroutine::Handle root;
    std::coroutine_handle<> leaf;
    detail::Wait wait;
    bool finished = false;
    bool stopped = false;
    bool running = false;
};

class KX_API CoroutineScheduler {
public:
    ~CoroutineScheduler();

    CoroutineHandle Start(Behaviour* owner, Coroutine coroutine);
    void Stop(const CoroutineHandle& handle);
    void StopAll(const Behaviour* owner);
    void Clear();

    // Resumes, in order, the sequences whose wait is over at this frame, game time and real time.
    void Resume(long long frame, double gameTime, double realTime);

    std::size_t Count() const { return entries_.size(); }

private:
    void Run(const std::shared_ptr<CoroutineEntry>& entry);
    void Stop(CoroutineEntry& entry);
    static void Finish(CoroutineEntry& entry);

    std::vector<std::shared_ptr<CoroutineEntry>> entries_;
};

} // namespace Engine
