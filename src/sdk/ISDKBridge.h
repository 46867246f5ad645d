#pragma once
// The road to the native SDK: calls go out as a function name and one text; answers come back later,
// as one text, to the callback stored under that function name.
#include <optional>
#include <string>

#include "platform/base/Delegate.h"
#include "platform/base/Export.h"

// Takes the answer's text, absent when the answer carried none. An empty delegate is "no callback".
using SDKCallback = Base::Delegate<void(const std::optional<std::string>&)>;

class KX_API ISDKBridge {
public:
    virtual ~ISDKBridge() = default;

    virtual void Init() = 0;
    virtual void RegisterCallBack(const std::string& funcName, const SDKCallback& callback) = 0;
    virtual void CallNavive(const std::string& funcName, const std::string& strData,
                            const SDKCallback& callback) = 0;
    virtual void InvokCallback(const std::string& funcName, const std::optional<std::string>& strData) = 0;
};
