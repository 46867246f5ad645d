#pragma once
// An object an `ObjectPool` hands out and takes back.
#include <cstdint>

#include "platform/base/Export.h"

namespace KX {

class ObjectPool;

class KX_API IPoolObject {
public:
    virtual ~IPoolObject() = default;

    // Back to the blank state; the pool calls it when the object is given back.
    virtual void Reset() = 0;
    // Releases what the object holds; the pool calls it from its own `Dispose`.
    virtual void Dispose() = 0;

protected:
    IPoolObject() = default;
    // A copy is a new object: it is in no pool.
    IPoolObject(const IPoolObject&) {}
    IPoolObject& operator=(const IPoolObject&) { return *this; }

private:
    friend class ObjectPool;

    // The pool marks the objects it has handed out, so giving one back costs the same however many are in
    // use, and numbers them, so it can still go through them in hand-out order.
    const ObjectPool* runningIn = nullptr;
    std::uint64_t handedOut = 0;
};

} // namespace KX
