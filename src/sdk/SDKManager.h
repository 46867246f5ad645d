#pragma once
// The single front to the native SDK for the launcher, the analytics reporter and the game. Behind it
// sits an exchangeable bridge (`AndroidBridge` on the device, `NormalBridge` off it); answers from the
// native side arrive at the scene object "SDKManager" and reach the callback stored for their function.
#include <map>
#include <memory>
#include <string>

#include "platform/base/Export.h"
#include "sdk/ISDKBridge.h"

class KX_API SDKManager : public ISDKBridge {
public:
    // The one manager of the process, made (with empty `Infos`) on first use.
    static SDKManager& Instance();

    SDKManager(const SDKManager&) = delete;
    SDKManager& operator=(const SDKManager&) = delete;

    // Creates the scene object "SDKManager", which survives scene loads and carries the `SDKMessage`
    // that receives the native side's answers. Call once.
    void Init() override;
    // Runs `action` if given (where the caller installs `sdkBridge`), then initialises the bridge.
    void InitBridge(const Base::Delegate<void()>& action);

    // These forward to the bridge and do nothing while none is installed.
    void RegisterCallBack(const std::string& funcName, const SDKCallback& callback) override;
    void CallNavive(const std::string& funcName, const std::string& strData,
                    const SDKCallback& callback = {}) override;
    void InvokCallback(const std::string& funcName, const std::optional<std::string>& strData) override;

    void SDKInit(const std::string& strData, const SDKCallback& callback);
    void Login(const std::string& strData, const SDKCallback& callback);
    void CreateRole(const std::string& strData, const SDKCallback& callback);
    void SelectRole(const std::string& roleData, const SDKCallback& callback);
    void Logout(const std::string& strData, const SDKCallback& callback);
    void Pay(const std::string& payData, const SDKCallback& callback);

    std::shared_ptr<ISDKBridge> sdkBridge;
    // Facts learned from the SDK ("deviceID", "openFromBox"); further keys are the game's.
    std::map<std::string, std::string> Infos;

private:
    SDKManager() = default;
};
