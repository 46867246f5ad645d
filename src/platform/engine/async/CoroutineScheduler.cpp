/*
 * Drives each started sequence through a shared entry: root is the outermost frame, which the
 * entry owns, and leaf is the innermost suspended one, which gets resumed. Run resumes the leaf
 * until SuspendOn records a new leaf and wait, or the root ends. Resume then tests that wait on
 * later calls, and Finish destroys the root and leaves it null, which marks the entry for removal.
 */
#include "platform/engine/async/CoroutineScheduler.h"

#include "platform/engine/log/Debug.h"

namespace Engine {

std::coroutine_handle<> Coroutine::promise_type::Final::await_suspend(Handle self) noexcept {
    auto& promise = self.promise();
    // A nested sequence resumes its parent directly, within the same Run; only the root, which has
    // no continuation, marks the entry finished.
    if (promise.continuation) return promise.continuation;
    if (promise.entry) promise.entry->finished = true;
    return std::noop_coroutine();
}

bool CoroutineHandle::IsRunning() const {
    const auto entry = entry_.lock();
    return entry && !entry->finished && !entry->stopped;
}

namespace detail {

void SuspendOn(CoroutineEntry* entry, std::coroutine_handle<> leaf, Wait wait) {
    entry->leaf = leaf;
    entry->wait = std::move(wait);
}

} // namespace detail

CoroutineScheduler::~CoroutineScheduler() {
    Clear();
}

CoroutineHandle CoroutineScheduler::Start(Behaviour* owner, Coroutine coroutine) {
    auto entry = std::make_shared<CoroutineEntry>();
    entry->owner = owner;
    entry->root = coroutine.Release();
    if (!entry->root) return {};
    entry->root.promise().entry = entry.get();
    entry->leaf = entry->root;
    // Listed before the first run, so StopAll or Clear called from the sequence's own body finds
    // it.
    entries_.push_back(entry);
    Run(entry);
    return CoroutineHandle(entry);
}

void CoroutineScheduler::Run(const std::shared_ptr<CoroutineEntry>& entry) {
    entry->running = true;
    entry->leaf.resume();
    entry->running = false;
    if (entry->finished) {
        // The error lives in the root's promise, so it must be read before Finish destroys that
        // frame.
        if (auto error = entry->root.promise().error) Debug::LogException(error);
        Finish(*entry);
    } else if (entry->stopped) {
        Finish(*entry);
    }
}

void CoroutineScheduler::Finish(CoroutineEntry& entry) {
    if (!entry.root) return;
    entry.finished = true;
    // Destroying the root destroys every nested sequence it awaits, with all their locals.
    std::exchange(entry.root, {}).destroy();
}

void CoroutineScheduler::Stop(CoroutineEntry& entry) {
    entry.stopped = true;
    // A frame must not be destroyed while it executes. A sequence that stops itself carries on to
    // its next suspension, and Run finishes it there.
    if (!entry.running) Finish(entry);
}

void CoroutineScheduler::Stop(const CoroutineHandle& handle) {
    if (auto entry = handle.entry_.lock()) Stop(*entry);
}

void CoroutineScheduler::StopAll(const Behaviour* owner) {
    // Copy: a destroyed local may itself stop or start sequences.
    const auto entries = entries_;
    for (const auto& entry : entries)
        if (entry->owner == owner) Stop(*entry);
}

void CoroutineScheduler::Clear() {
    const auto entries = std::move(entries_);
    entries_.clear();
    for (const auto& entry : entries)
        Stop(*entry);
}

void CoroutineScheduler::Resume(long long frame, double gameTime, double realTime) {
    // Sequences started during this pass are first checked in the next one; the second bound
    // covers a Clear that empties the list midway.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
        // A copy keeps the entry alive if the resumed code grows or clears entries_.
        const auto entry = entries_[i];
        if (!entry->root) continue;
        const auto& wait = entry->wait;
        bool due = false;
        switch (wait.kind) {
        case detail::Wait::Kind::Frame:
            due = frame > wait.frame;
            break;
        case detail::Wait::Kind::GameTime:
            due = gameTime >= wait.until;
            break;
        case detail::Wait::Kind::RealTime:
            due = realTime >= wait.until;
            break;
        case detail::Wait::Kind::Condition:
            // An empty condition counts as met, so the sequence goes on.
            due = !wait.condition || wait.condition();
            break;
        }
        if (due) Run(entry);
    }
    std::erase_if(entries_, [](const auto& entry) { return !entry->root; });
}

} // namespace Engine
