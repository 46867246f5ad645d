/*
 * Answers each call through the callback it was given, bypassing the stored ones.
 */
#include "sdk/NormalBridge.h"

void NormalBridge::CallNavive(const std::string& funcName, const std::string&, const SDKCallback& callback) {
    if (!callback) return;
    callback(std::string(funcName == "SelectRole" ? SelectRoleAnswer : ""));
}
