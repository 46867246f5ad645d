#pragma once
// The bridge off the device, so the game runs without a native side: every call is answered at once,
// before it returns, and nothing is stored.
#include "platform/base/Export.h"
#include "sdk/SDKBridge.h"

class KX_API NormalBridge : public SDKBridge {
public:
    // The answer to "SelectRole"; every other function is answered with the empty text.
    static constexpr const char* SelectRoleAnswer = "{\"Error\":0,\"Msg\":\"\"}";

    void Init() override {}
    void CallNavive(const std::string& funcName, const std::string& strData,
                    const SDKCallback& callback) override;
    // Stored callbacks never fire off the device.
    void InvokCallback(const std::string&, const std::optional<std::string>&) override {}
};
