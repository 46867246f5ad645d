#pragma once
// The framework's per-frame and inspector interfaces, implemented by game code and framework services.
#include <typeindex>

namespace KX {

class IUpdate {
public:
    virtual ~IUpdate() = default;
    virtual void OnUpdate(float deltaTime) = 0;
};

class ILateUpdate {
public:
    virtual ~ILateUpdate() = default;
    virtual void OnLateUpdate() = 0;
};

class IFixedUpdate {
public:
    virtual ~IFixedUpdate() = default;
    virtual void OnFixedUpdate() = 0;
};

// Any object handed to an inspector: its address and exact class.
struct DebugObject {
    void* address = nullptr;
    std::type_index type = typeid(void);

    template <class T> static DebugObject Of(T* object) { return {object, typeid(*object)}; }
    template <class T> T* As() const { return type == typeid(T) ? static_cast<T*>(address) : nullptr; }
    friend bool operator==(const DebugObject& a, const DebugObject& b) { return a.address == b.address; }
};

class IDebug {
public:
    virtual ~IDebug() = default;
    virtual void Debug(const DebugObject& obj) = 0;
};

class IDrawGizmo {
public:
    virtual ~IDrawGizmo() = default;
    virtual void DrawGizmo() = 0;
};

} // namespace KX
