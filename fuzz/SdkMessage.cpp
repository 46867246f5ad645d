// The native side's answer envelope, as "CallGame" receives it: any text either reaches the callback of
// its function or is a clean FormatException.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "sdk/SDKBridge.h"
#include "sdk/SDKManager.h"
#include "sdk/SDKMessage.h"

namespace {

std::size_t gAnswers = 0;
constexpr std::size_t MaxErrorBytes = 512;

SDKMessage& Receiver() {
    static SDKMessage* const receiver = [] {
        Engine::Runtime::Instance();
        auto& sdk = SDKManager::Instance();
        sdk.sdkBridge = std::make_shared<SDKBridge>();
        for (const char* name : {"SDKInit", "Login", "LoginFromBox", ""})
            sdk.RegisterCallBack(
                name, [](const std::optional<std::string>& text) { gAnswers += text ? text->size() : 1; });
        auto* message = Engine::GameObject::Create("SDKManager")->AddComponent<SDKMessage>();
        message->Init(&sdk);
        return message;
    }();
    return *receiver;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Receiver().CallGame(text);
    } catch (const Base::FormatException& e) {
        // An error names the place and quotes a short excerpt, whatever the input's size.
        if (std::string_view(e.what()).size() > MaxErrorBytes) std::abort();
    }
    return 0;
}
