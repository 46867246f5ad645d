/*
 * Numbers objects as they are constructed and starts their deferred removal. Destroy accepts null,
 * marks the object once and hands over to the virtual RequestDestroy, which for game objects and
 * components queues it with the Runtime.
 */
#include "platform/engine/core/Object.h"

#include <atomic>

#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/Runtime.h"

namespace Engine {

namespace {
std::atomic<std::int32_t> gNextInstanceId{1};
} // namespace

Object::Object(std::string name) : name_(std::move(name)), instanceId_(gNextInstanceId.fetch_add(1)) {}

Object::~Object() = default;

void Object::Destroy(Object* object) {
    KX_ASSERT_MAIN_THREAD();
    if (!object || object->destroyRequested_) return;
    object->destroyRequested_ = true;
    object->RequestDestroy();
}

void Object::DontDestroyOnLoad(Object* object) {
    KX_ASSERT_MAIN_THREAD();
    Runtime::Instance().MoveToPersistentScene(object);
}

} // namespace Engine
