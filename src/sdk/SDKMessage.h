#pragma once
// Receives the native side's answers: the native code sends one JSON envelope to the scene object
// "SDKManager", method "CallGame", and the envelope's `Data` goes to the callback stored for `FuncName`.
#include <optional>
#include <string>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/native/NativeMessageReceiver.h"
#include "platform/json/Json.h"

class ISDKBridge;

class KX_API SDKMessage : public Engine::Behaviour, public Engine::NativeMessageReceiver {
public:
    // The answer envelope; member names match without regard to case.
    struct SDKData {
        std::optional<std::string> FuncName;
        std::optional<std::string> Data;

        friend KX_API void from_json(const Json::Node& value, SDKData& data);
    };

    void Init(ISDKBridge* manager) { sdkManager = manager; }

    // Text that is not a JSON object (or members that are not texts) is a FormatException, and nothing
    // is called. An envelope without `FuncName` answers no function and is dropped.
    void CallGame(const std::string& strData);

    bool ReceiveNativeMessage(std::string_view method, const std::string& text) override;

    ISDKBridge* sdkManager = nullptr;
};
