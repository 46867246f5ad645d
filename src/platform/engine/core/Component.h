#pragma once
#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"

namespace Engine {

class Behaviour;
class GameObject;
class Transform;

// A part of a scene object. It shares the object's name and lives as long as the object keeps it.
class KX_API Component : public Object {
public:
    GameObject* gameObject() const noexcept { return gameObject_; }
    Transform* transform() const;

    const std::string& name() const override;
    void SetName(std::string value) override;

    template <class T> T* GetComponent() const;

    // The component as a behaviour, or null; cheaper than a dynamic cast on the frame loop's paths.
    virtual Behaviour* AsBehaviour() noexcept { return nullptr; }

protected:
    Component() = default;

private:
    friend class GameObject;
    void RequestDestroy() override;

    GameObject* gameObject_ = nullptr;
};

} // namespace Engine
