/*
 * Decodes each native answer envelope and routes its payload by function name to the manager.
 */
#include "sdk/SDKMessage.h"

#include "sdk/ISDKBridge.h"

void from_json(const Json::Node& value, SDKMessage::SDKData& data) {
    const Json::Reader reader(value, Json::Match::IgnoreCase, "SDKData");
    reader.Read("FuncName", data.FuncName);
    reader.Read("Data", data.Data);
}

void SDKMessage::CallGame(const std::string& strData) {
    const auto data = Json::Deserialize<SDKData>(strData);
    // An absent `Data` is still passed on, as an empty optional.
    if (sdkManager && data.FuncName) sdkManager->InvokCallback(*data.FuncName, data.Data);
}

bool SDKMessage::ReceiveNativeMessage(std::string_view method, const std::string& text) {
    // Built once and shared by all instances, so Invoke takes the receiver.
    static const Engine::NativeMessageTable<SDKMessage> table{{"CallGame", &SDKMessage::CallGame}};
    return table.Invoke(*this, method, text);
}
