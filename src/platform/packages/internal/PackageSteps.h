#pragma once
// The waits of a package's task sequences: file work on the background reader, fetches on the transfer
// worker. Each resumes the awaiting task on the main thread.
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/engine/async/OffMainThread.h"
#include "platform/engine/async/Task.h"
#include "platform/packages/AssetBundle.h"
#include "platform/packages/internal/TransferWorker.h"

namespace PackSys {

template <class Work> auto OnReader(Work work, uint32_t priority = 0) {
    return Engine::RunInBackground(
        [priority](std::function<void()> job) { BackgroundReader::Run(std::move(job), priority); },
        std::move(work));
}

inline Engine::OffMainThread<FetchResult> AwaitFetch(FetchRequest request) {
    return Engine::OffMainThread<FetchResult>(
        [request = std::move(request)](Engine::OffMainThread<FetchResult>::Complete complete) mutable {
            TransferWorker::Shared().Fetch(std::move(request), std::move(complete));
        });
}

} // namespace PackSys
