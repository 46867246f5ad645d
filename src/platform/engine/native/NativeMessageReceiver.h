#pragma once
// A component that native code can reach by message: it names the methods it offers, each taking one
// text, in a small table of its own class.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Export.h"

namespace Engine {

class KX_API NativeMessageReceiver {
public:
    virtual ~NativeMessageReceiver() = default;
    // Calls the method named `method` with `text`; false when this receiver has no such method.
    virtual bool ReceiveNativeMessage(std::string_view method, const std::string& text) = 0;
};

// The message methods of one class by name:
//     static const NativeMessageTable<SDKMessage> table{{"CallGame", &SDKMessage::CallGame}};
//     return table.Invoke(*this, method, text);
template <class T> class NativeMessageTable {
public:
    using Method = void (T::*)(const std::string&);

    NativeMessageTable(std::initializer_list<std::pair<std::string_view, Method>> methods)
        : methods_(methods) {}

    bool Invoke(T& target, std::string_view name, const std::string& text) const {
        for (const auto& [methodName, method] : methods_)
            if (methodName == name) {
                (target.*method)(text);
                return true;
            }
        return false;
    }

private:
    std::vector<std::pair<std::string_view, Method>> methods_;
};

} // namespace Engine
