#pragma once
// The bridge on the device: each call goes to the running activity's Java method
// "NativeCall(funcName, strData)"; answers come back through `SDKMessage`.
#include "platform/base/Export.h"
#include "platform/engine/native/JavaBridge.h"
#include "sdk/SDKBridge.h"

class KX_API AndroidBridge : public SDKBridge {
public:
    void Init() override;
    void CallNavive(const std::string& funcName, const std::string& strData,
                    const SDKCallback& callback) override;

private:
    Engine::JavaClass jc;
    Engine::JavaObject jo;
};
