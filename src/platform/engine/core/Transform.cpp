/*
 * Stores placement relative to the parent and works out world values by walking up the parent
 * chain on each call, with nothing cached. The parent link and child lists live in GameObject, so
 * moving a transform means detaching its object and attaching it elsewhere. SetParent takes the
 * world placement first, moves the object, lets OnParentChanged settle the local values, and only
 * then reports a change of activity.
 */
#include "platform/engine/core/Transform.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Scene.h"

namespace Engine {

Transform* Transform::parent() const {
    GameObject* p = gameObject()->parent();
    return p ? p->transform() : nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    GameObject* go = gameObject();
    Transform* oldParent = parent();
    // Refuses a move that changes nothing or would put the object beneath itself, which would make
    // the parent walks endless.
    if (newParent == oldParent || newParent == this || (newParent && newParent->IsChildOf(this))) return;
    Scene* scene = go->scene();
    const bool wasActive = go->activeInHierarchy();
    // Must be read before Detach, as world values depend on the old parent.
    const Placement before{position(), rotation(), lossyScale()};
    auto self = go->Detach();
    if (newParent) {
        GameObject* p = newParent->gameObject();
        go->AttachTo(p, nullptr, std::move(self), p->children_.size());
    } else {
        go->AttachTo(nullptr, scene, std::move(self), scene->rootCount());
    }
    OnParentChanged(before, worldPositionStays);
    const bool nowActive = go->activeInHierarchy();
    // Activity is compared across the move, so these calls come only when the new parent really
    // changed it, and after the placement is settled.
    if (wasActive && !nowActive) go->BecameInactive();
    if (!wasActive && nowActive) go->BecameActive();
}

void Transform::OnParentChanged(const Placement& before, bool worldPositionStays) {
    if (!worldPositionStays) return;
    SetRotation(before.rotation);
    SetPosition(before.position);
    const Vector3 parentScale = parent() ? parent()->lossyScale() : Vector3::one();
    // A world scale of 6 under a parent scale of 2 gives a local 3. Under a zero scale no quotient
    // exists, so the world value is used as it is.
    auto divide = [](float value, float by) { return by == 0.0f ? value : value / by; };
    localScale_ = {divide(before.lossyScale.x, parentScale.x), divide(before.lossyScale.y, parentScale.y),
                   divide(before.lossyScale.z, parentScale.z)};
}

Matrix4x4 Transform::localToWorldMatrix() const {
    const Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    const Transform* p = parent();
    // The local matrix is applied to a point first, then the parent's.
    return p ? p->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 value) {
    const Transform* p = parent();
    // With an unrotated parent at x = 10 and scale 2, a world x of 14 becomes a local x of 2.
    // Going through the virtual setter lets subclasses see the change.
    SetLocalPosition(p ? p->worldToLocalMatrix().MultiplyPoint3x4(value) : value);
}

Quaternion Transform::rotation() const {
    const Transform* p = parent();
    return p ? p->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion value) {
    const Transform* p = parent();
    localRotation_ = p ? Quaternion::Inverse(p->rotation()) * value : value;
}

Vector3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? Vector3::Scale(p->lossyScale(), localScale_) : localScale_;
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
    const Vector3 direction = worldPosition - position();
    // A target at the transform's own position gives no direction, so the rotation stays.
    if (direction.sqrMagnitude() > 0.0f) SetRotation(Quaternion::LookRotation(direction, worldUp));
}

std::size_t Transform::childCount() const {
    return gameObject()->children().size();
}

Transform* Transform::GetChild(std::size_t index) const {
    const auto& children = gameObject()->children();
    return index < children.size() ? children[index]->transform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (const auto& child : gameObject()->children()) {
        if (child->name() != head) continue;
        if (slash == std::string_view::npos) return child->transform();
        // For "a/b", each child named "a" is searched for "b" until one has it, so a first "a"
        // without it doesn't end the search.
        if (auto* found = child->transform()->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

std::size_t Transform::GetSiblingIndex() const {
    GameObject* go = gameObject();
    const auto& owner = go->parent() ? go->parent()->children_ : go->scene()->roots_;
    const auto it = std::find_if(owner.begin(), owner.end(), [go](const auto& p) { return p.get() == go; });
    return static_cast<std::size_t>(it - owner.begin());
}

void Transform::SetSiblingIndex(std::size_t index) {
    GameObject* go = gameObject();
    GameObject* p = go->parent();
    Scene* scene = go->scene();
    // The object leaves the list first, so the index counts among the remaining siblings.
    auto self = go->Detach();
    go->AttachTo(p, scene, std::move(self), index);
}

void Transform::SetAsLastSibling() {
    // The largest possible index, which relies on AttachTo treating one past the end as the end.
    SetSiblingIndex(static_cast<std::size_t>(-1));
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    // Starts at this transform, so it counts as a child of itself; a null ancestor gives false.
    for (const Transform* t = this; t; t = t->parent())
        if (t == ancestor) return true;
    return false;
}

void Transform::CopyLocalPlacementTo(Transform& copy) const {
    copy.SetLocalPosition(localPosition_);
    copy.SetLocalRotation(localRotation_);
    copy.SetLocalScale(localScale_);
}

} // namespace Engine
