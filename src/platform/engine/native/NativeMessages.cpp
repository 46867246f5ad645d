/*
 * Carries a message from the sending thread to components of a scene object. Send only queues the
 * three texts; Deliver later looks the object up, collects its receivers and offers each the
 * message. Since the lookup happens at delivery, the object needs to exist then, not when the
 * message was sent. A missing object or an untaken message leads to a logged warning, and the
 * sender is not told.
 */
#include "platform/engine/native/NativeMessages.h"

#include <vector>

#include "platform/base/Format.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/native/NativeMessageReceiver.h"

namespace Engine {

namespace {

void Deliver(const std::string& objectName, const std::string& methodName, const std::string& text) {
    GameObject* target = GameObject::Find(objectName);
    if (!target) {
        Debug::LogWarning(
            Base::Format("Native message {}: no active scene object named \"{}\"", methodName, objectName));
        return;
    }
    // Receivers are gathered first and reached through weak handles: one may destroy another.
    std::vector<Ref<Component>> receivers;
    for (const auto& component : target->components())
        if (dynamic_cast<NativeMessageReceiver*>(component.get())) receivers.emplace_back(component.get());
    bool received = false;
    for (const auto& ref : receivers) {
        auto* receiver = dynamic_cast<NativeMessageReceiver*>(ref.get());
        // A receiver destroyed by an earlier one leaves an empty handle, and dynamic_cast of null
        // gives null.
        if (!receiver) continue;
        // One that throws did take the message; the throw is logged.
        bool took = true;
        Runtime::Call([&] { took = receiver->ReceiveNativeMessage(methodName, text); });
        received = received || took;
    }
    if (!received)
        Debug::LogWarning(Base::Format("Native message {}: no receiver on \"{}\"", methodName, objectName));
}

} // namespace

void NativeMessages::Send(std::string objectName, std::string methodName, std::string text) {
    MainThread::Post([objectName = std::move(objectName), methodName = std::move(methodName),
                      text = std::move(text)] { Deliver(objectName, methodName, text); });
}

} // namespace Engine
