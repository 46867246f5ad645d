/*
 * Sends calls to the Java activity that Init fetches, so Init has to come first.
 */
#include "sdk/AndroidBridge.h"

void AndroidBridge::Init() {
    jc = Engine::JavaClass(Engine::JavaClass::PlayerClassName);
    jo = jc.GetStaticObject("currentActivity");
}

void AndroidBridge::CallNavive(const std::string& funcName, const std::string& strData,
                               const SDKCallback& callback) {
    // Stored before the Java call, so an answer arriving during it finds its callback.
    SDKBridge::CallNavive(funcName, strData, callback);
    jo.Call("NativeCall", {funcName, strData});
}
