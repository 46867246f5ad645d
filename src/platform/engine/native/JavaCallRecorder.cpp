// Off Android there is no Java to call: objects are names, and calls are recorded.
#ifndef __ANDROID__

#include <mutex>

#include "platform/base/Errors.h"
#include "platform/engine/native/JavaBridge.h"

namespace Engine {

struct JavaHandle {
    std::string name;
};

namespace {
// Guards gCalls, which any thread may append to, read or clear.
std::mutex gMutex;
std::vector<JavaCall> gCalls;
} // namespace

// Unlike under JNI, any class name is accepted here, because nothing is looked up.
JavaClass::JavaClass(const std::string& className)
    : handle_(std::make_shared<const JavaHandle>(JavaHandle{className})) {}

JavaObject JavaClass::GetStaticObject(const std::string& field) const {
    if (!handle_) throw Base::InvalidOperationException("Java class is null");
    JavaObject object;
    // No field is looked up, so the result is never a null object; its name is what Call records
    // as the target.
    object.handle_ = std::make_shared<const JavaHandle>(JavaHandle{handle_->name + "." + field});
    return object;
}

void JavaObject::Call(const std::string& method, const std::vector<std::string>& arguments) const {
    if (!handle_) throw Base::InvalidOperationException("Java method " + method + " called on a null object");
    std::lock_guard lock(gMutex);
    gCalls.push_back(JavaCall{handle_->name, method, arguments});
}

std::vector<JavaCall> JavaCallRecorder::Calls() {
    std::lock_guard lock(gMutex);
    // The copy is made before the lock is released, so callers can walk it while other threads
    // record.
    return gCalls;
}

void JavaCallRecorder::Clear() {
    std::lock_guard lock(gMutex);
    gCalls.clear();
}

} // namespace Engine

#endif
