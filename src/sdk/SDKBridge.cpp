#include "sdk/SDKBridge.h"

void SDKBridge::RegisterCallBack(const std::string& funcName, const SDKCallback& callback) {
    callbacks[funcName] = callback;
}

void SDKBridge::CallNavive(const std::string& funcName, const std::string&, const SDKCallback& callback) {
    if (callback) RegisterCallBack(funcName, callback);
}

void SDKBridge::InvokCallback(const std::string& funcName, const std::optional<std::string>& strData) {
    const auto it = callbacks.find(funcName);
    if (it == callbacks.end() || !it->second) return;
    // A copy: the callback may register a new one under its own name while it runs.
    const SDKCallback callback = it->second;
    callback(strData);
}
