/*
 * Forwards a component's transform and name to the GameObject that holds it, so renaming the
 * component renames the whole object. While gameObject_ is null, the transform reads as null and
 * the name is the component's own.
 */
#include "platform/engine/core/Component.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Transform.h"

namespace Engine {

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}

const std::string& Component::name() const {
    return gameObject_ ? gameObject_->name() : Object::name();
}

void Component::SetName(std::string value) {
    if (gameObject_)
        gameObject_->SetName(std::move(value));
    else
        Object::SetName(std::move(value));
}

void Component::RequestDestroy() {
    Runtime::Instance().QueueDestroy(this);
}

} // namespace Engine
