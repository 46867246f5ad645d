#pragma once
// The framework's per-frame and inspector interfaces, implemented by game code and framework services.
#include <typeindex>

#include "platform/base/Export.h"

namespace KX {

class KX_API IUpdate {
public:
    virtual ~IUpdate() = default;
    virtual void OnUpdate(float deltaTime) = 0;
};

class KX_API ILateUpdate {
public:
    virtual ~ILateUpdate() = default;
    virtual void OnLateUpdate() = 0;
};

class KX_API IFixedUpdate {
public:
    virtual ~IFixedUpdate() = default;
    virtual void OnFixedUpdate() = 0;
};

// Any object handed to an inspector: its address and exact class.
struct KX_API DebugObject {
    void* address = nullptr;
    std::type_index type = typeid(void);

    template <class T> static DebugObject Of(T* object) { return {object, typeid(*object)}; }
    template <class T> T* As() const { return type == typeid(T) ? static_cast<T*>(address) : nullptr; }
    friend bool operator==(const DebugObject& a, const DebugObject& b) { return a.address == b.address; }
};

class KX_API IDebug {
public:
    virtual ~IDebug() = default;
    virtual void Debug(const DebugObject& obj) = 0;
};

class KX_API IDrawGizmo {
public:
    virtual ~IDrawGizmo() = default;
    virtual void DrawGizmo() = 0;
};

} // namespace KX
