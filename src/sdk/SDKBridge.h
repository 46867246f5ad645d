#pragma once
// The bridge without a native side: it keeps one callback per function name (a later one replaces the
// earlier, none is ever removed) and hands each answer to the callback of its name.
#include <map>

#include "platform/base/Export.h"
#include "sdk/ISDKBridge.h"

class KX_API SDKBridge : public ISDKBridge {
public:
    void Init() override {}
    void RegisterCallBack(const std::string& funcName, const SDKCallback& callback) override;
    // Stores a given callback; sends nothing.
    void CallNavive(const std::string& funcName, const std::string& strData,
                    const SDKCallback& callback) override;
    // The callback stays stored, so every later answer under the same name reaches it again.
    void InvokCallback(const std::string& funcName, const std::optional<std::string>& strData) override;

protected:
    std::map<std::string, SDKCallback, std::less<>> callbacks;
};
