/*
 * Owns each pooled object in one list and queues the idle ones in a ring of plain pointers. A
 * fetch takes from the ring or calls the factory, then marks the object as running; giving it back
 * clears the mark, resets it and queues it again.
 */
#include "framework/core/ObjectPool.h"

#include <algorithm>
#include <exception>

#include "platform/base/Errors.h"
#include "platform/engine/log/Debug.h"

namespace KX {

ObjectPool::ObjectPool(CreateObject createObject) : create(std::move(createObject)) {}

ObjectPool::~ObjectPool() = default;

IPoolObject* ObjectPool::Take() {
    if (freeCount > 0) return PopFree();
    std::unique_ptr<IPoolObject> made = create ? create() : nullptr;
    if (!made) return nullptr;
    owned.push_back(std::move(made));
    if (poolObjects.size() < owned.size()) {
        // The free queue is empty here, so the ring can be regrown from the start.
        freeHead = 0;
        // Sized by capacity, so the ring is not regrown for each new object.
        poolObjects.resize(owned.capacity());
    }
    return owned.back().get();
}

void ObjectPool::MarkRunning(IPoolObject* object) {
    object->runningIn = this;
    object->handedOut = ++handOuts;
}

void ObjectPool::Discard(IPoolObject* object) {
    if (!object) return;
    const auto it = std::find_if(owned.begin(), owned.end(),
                                 [object](const auto& entry) { return entry.get() == object; });
    if (it != owned.end()) owned.erase(it);
}

void ObjectPool::PushFree(IPoolObject* object) {
    std::size_t tail = freeHead + freeCount;
    // One subtraction is enough: in a ring of 4 with head 3 and 2 queued, tail 5 becomes 1.
    if (tail >= poolObjects.size()) tail -= poolObjects.size();
    poolObjects[tail] = object;
    ++freeCount;
}

IPoolObject* ObjectPool::PopFree() {
    IPoolObject* object = poolObjects[freeHead];
    if (++freeHead == poolObjects.size()) freeHead = 0;
    // Free objects come back in scattered order; start loading the next one now.
    if (--freeCount > 0) __builtin_prefetch(poolObjects[freeHead], 1);
    return object;
}

void ObjectPool::Free(IPoolObject* poolObject) {
    if (!poolObject || poolObject->runningIn != this) return;
    // Cleared before Reset, so a nested Free of the same object returns at the check above.
    poolObject->runningIn = nullptr;

    poolObject->Reset();
    PushFree(poolObject);
}

void ObjectPool::Dispose() {
    std::vector<IPoolObject*> running;
    for (const auto& object : owned)
        if (object->runningIn == this) running.push_back(object.get());
    // The owned list is in creation order, which reuse breaks: if the first of two objects is
    // given back and fetched again, its number goes from 1 to 3 and it is disposed after the
    // second.
    std::sort(running.begin(), running.end(),
              [](const IPoolObject* a, const IPoolObject* b) { return a->handedOut < b->handedOut; });
    for (IPoolObject* object : running)
        object->Dispose();
    while (freeCount > 0) {
        try {
            PopFree()->Dispose();
        } catch (...) {
            Engine::Debug::LogError(Base::DescribeException(std::current_exception()));
        }
    }
    // Objects still running stay owned, so their users' pointers remain valid.
    std::erase_if(owned, [this](const auto& object) { return object->runningIn != this; });
}

} // namespace KX
