#pragma once
// Calls into the app's Java side: a class by name, an object read from one of its static fields, and
// methods on it that take texts and return nothing. On Android this is JNI. Elsewhere there is no Java:
// every call is kept by `JavaCallRecorder` instead, so tests see exactly what would have been called.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace Engine {

struct JavaHandle;

class KX_API JavaObject {
public:
    // A null object.
    JavaObject() = default;
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    // Calls `method(String...)` returning void. A null object or a failing call is an
    // InvalidOperationException.
    void Call(const std::string& method, const std::vector<std::string>& arguments) const;

private:
    friend class JavaClass;
    std::shared_ptr<const JavaHandle> handle_;
};

class KX_API JavaClass {
public:
    // The engine's Android player class; its static field "currentActivity" holds the running activity.
    static constexpr const char* PlayerClassName = "com.kx.engine.KXPlayer";

    // A null class.
    JavaClass() = default;
    // A class that cannot be found is an InvalidOperationException.
    explicit JavaClass(const std::string& className);
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    // The object in a static field; a null field reads as a null object.
    JavaObject GetStaticObject(const std::string& field) const;

private:
    std::shared_ptr<const JavaHandle> handle_;
};

// One call as the recorder keeps it. `target` names the object: its class and the static field it was
// read from ("com.kx.engine.KXPlayer.currentActivity").
struct KX_API JavaCall {
    std::string target;
    std::string method;
    std::vector<std::string> arguments;

    friend bool operator==(const JavaCall&, const JavaCall&) = default;
};

// Off Android only (on Android it stays empty). Any thread may call.
class KX_API JavaCallRecorder {
public:
    static std::vector<JavaCall> Calls();
    static void Clear();
};

} // namespace Engine
