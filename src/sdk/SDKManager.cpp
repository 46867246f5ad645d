/*
 * Forwards SDK calls to the installed bridge and drops them while there is none. Login, Pay and
 * the other named calls all go through CallNavive, each with its own name as the function name.
 * Init prepares the receiving side and InitBridge the sending side.
 */
#include "sdk/SDKManager.h"

#include "platform/engine/core/GameObject.h"
#include "sdk/SDKMessage.h"

SDKManager& SDKManager::Instance() {
    // Never deleted, so the manager stays usable while other static objects are destroyed at exit.
    static SDKManager* const instance = new SDKManager();
    return *instance;
}

void SDKManager::Init() {
    auto* go = Engine::GameObject::Create("SDKManager");
    Engine::Object::DontDestroyOnLoad(go);
    // The component gets this manager as its bridge, so an answer passes through InvokCallback to
    // whichever bridge is installed at that moment.
    go->AddComponent<SDKMessage>()->Init(this);
}

void SDKManager::InitBridge(const Base::Delegate<void()>& action) {
    // The action runs before the test because it may be what sets `sdkBridge`; the bridge it
    // installs is then initialised right here.
    if (action) action();
    if (sdkBridge) sdkBridge->Init();
}

void SDKManager::RegisterCallBack(const std::string& funcName, const SDKCallback& callback) {
    if (sdkBridge) sdkBridge->RegisterCallBack(funcName, callback);
}

void SDKManager::CallNavive(const std::string& funcName, const std::string& strData,
                            const SDKCallback& callback) {
    if (sdkBridge) sdkBridge->CallNavive(funcName, strData, callback);
}

void SDKManager::InvokCallback(const std::string& funcName, const std::optional<std::string>& strData) {
    if (sdkBridge) sdkBridge->InvokCallback(funcName, strData);
}

void SDKManager::SDKInit(const std::string& strData, const SDKCallback& callback) {
    CallNavive("SDKInit", strData, callback);
}

void SDKManager::Login(const std::string& strData, const SDKCallback& callback) {
    CallNavive("Login", strData, callback);
}

void SDKManager::CreateRole(const std::string& strData, const SDKCallback& callback) {
    CallNavive("CreateRole", strData, callback);
}

void SDKManager::SelectRole(const std::string& roleData, const SDKCallback& callback) {
    CallNavive("SelectRole", roleData, callback);
}

void SDKManager::Logout(const std::string& strData, const SDKCallback& callback) {
    CallNavive("Logout", strData, callback);
}

void SDKManager::Pay(const std::string& payData, const SDKCallback& callback) {
    CallNavive("Pay", payData, callback);
}
