#pragma once
// The placement of a scene object: parent, ordered children, and local position, rotation and scale
// from which the world placement follows.
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/math/Vector3.h"

namespace Engine {

class KX_API Transform : public Component {
public:
    Transform() = default;

    Transform* parent() const;
    // Moves the object under `newParent` (null: to the root of its scene). With `worldPositionStays`
    // the object keeps its world placement; without, it keeps its local values.
    void SetParent(Transform* newParent, bool worldPositionStays = true);

    std::size_t childCount() const;
    Transform* GetChild(std::size_t index) const;
    // A direct child by name, or a path "a/b" below this transform.
    Transform* Find(std::string_view path) const;
    std::size_t GetSiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;

    Vector3 localPosition() const { return localPosition_; }
    virtual void SetLocalPosition(Vector3 value) { localPosition_ = value; }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion value) { localRotation_ = value; }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 value) { localScale_ = value; }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { localRotation_ = Quaternion::Euler(degrees); }

    Vector3 position() const;
    void SetPosition(Vector3 value);
    Quaternion rotation() const;
    void SetRotation(Quaternion value);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vector3 TransformPoint(Vector3 point) const { return localToWorldMatrix().MultiplyPoint3x4(point); }
    Vector3 InverseTransformPoint(Vector3 point) const {
        return worldToLocalMatrix().MultiplyPoint3x4(point);
    }
    Vector3 TransformDirection(Vector3 direction) const { return rotation() * direction; }
    Vector3 InverseTransformDirection(Vector3 direction) const {
        return Quaternion::Inverse(rotation()) * direction;
    }
    void Translate(Vector3 translation) { SetPosition(position() + translation); }
    void Rotate(Vector3 eulerDegrees) { localRotation_ = localRotation_ * Quaternion::Euler(eulerDegrees); }
    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());

    // For cloning: a new transform of the same kind, and this one's local placement given to another.
    virtual std::unique_ptr<Transform> NewOfSameKind() const { return std::make_unique<Transform>(); }
    virtual void CopyLocalPlacementTo(Transform& copy) const;

protected:
    // The world placement the object had before a parent change; the base keeps it when asked to.
    struct Placement {
        Vector3 position;
        Quaternion rotation;
        Vector3 lossyScale;
    };
    virtual void OnParentChanged(const Placement& before, bool worldPositionStays);

private:
    friend class GameObject;

    Vector3 localPosition_ = Vector3::zero();
    Quaternion localRotation_ = Quaternion::identity();
    Vector3 localScale_ = Vector3::one();
};

} // namespace Engine
