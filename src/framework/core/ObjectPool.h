#pragma once
// A free list of reusable objects with a factory for new ones. Objects come back out in the order they
// were given back, are reset on the way in, and live as long as the pool.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "framework/core/IPoolObject.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API ObjectPool {
public:
    using CreateObject = std::function<std::unique_ptr<IPoolObject>()>;

    explicit ObjectPool(CreateObject create);
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool();

    // The oldest given-back object, or a new one from `create`; null when that object is not a `T`, which
    // then leaves the pool.
    template <class T> T* Fetch() {
        IPoolObject* object = Take();
        T* result =
            object && typeid(*object) == typeid(T) ? static_cast<T*>(object) : dynamic_cast<T*>(object);
        if (result)
            MarkRunning(object);
        else
            Discard(object);
        return result;
    }

    // Resets an object handed out by this pool and queues it for reuse. Anything else (an object given
    // back already, or one from elsewhere) is left alone, so no object is ever handed out twice.
    void Free(IPoolObject* poolObject);

    // Disposes the objects in use, in hand-out order (a failure stops here and reaches the caller), then
    // every free one (a failure is logged and the rest go on); the free ones leave the pool.
    void Dispose();

    CreateObject create;

private:
    IPoolObject* Take();
    void MarkRunning(IPoolObject* object);
    void Discard(IPoolObject* object);
    void PushFree(IPoolObject* object);
    IPoolObject* PopFree();

    std::vector<std::unique_ptr<IPoolObject>> owned;
    std::uint64_t handOuts = 0;
    // The free queue: a ring never smaller than `owned`, so it never grows while objects come and go.
    std::vector<IPoolObject*> poolObjects;
    std::size_t freeHead = 0;
    std::size_t freeCount = 0;
};

} // namespace KX
