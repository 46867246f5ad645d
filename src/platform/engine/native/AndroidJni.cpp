// The Android side of the native bridge: Java calls through JNI, and the entry by which Java sends
// messages to the scene.
#ifdef __ANDROID__

#include <jni.h>

#include <algorithm>
#include <string_view>

#include "platform/base/Errors.h"
#include "platform/base/Utf16.h"
#include "platform/engine/native/JavaBridge.h"
#include "platform/engine/native/NativeMessages.h"

namespace Engine {

namespace {

// Set by JNI_OnLoad and null until then. The JavaVM is kept because it serves the whole process,
// while a JNIEnv is valid on its own thread only.
JavaVM* gVm = nullptr;

// The calling thread's environment, or null; a thread Java has not seen yet is attached for good.
JNIEnv* FindEnv() noexcept {
    if (!gVm) return nullptr;
    JNIEnv* env = nullptr;
    if (gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) return env;
    return gVm->AttachCurrentThread(&env, nullptr) == JNI_OK ? env : nullptr;
}

// For callers that can throw; ~JavaHandle uses FindEnv directly, as a destructor must not.
JNIEnv* Env() {
    JNIEnv* env = FindEnv();
    if (!env) throw Base::InvalidOperationException("JNI is not available on this thread");
    return env;
}

// Local references made while it lives are released with it.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env) : env_(env) {
        // 16 is the capacity reserved for local references. When this throws, the destructor does
        // not run, so no frame is popped that was never pushed.
        if (env_->PushLocalFrame(16) != JNI_OK) throw Base::InvalidOperationException("JNI out of memory");
    }
    // Passing nullptr carries no reference over to the outer frame; an object that must outlive
    // the frame needs a global reference first.
    ~LocalFrame() { env_->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env_;
};

// A pending Java exception becomes ours, after Java has described it to its own log.
void Check(JNIEnv* env, std::string_view what) {
    if (!env->ExceptionCheck()) return;
    // Describing comes first because it needs the pending exception. Clearing must precede further
    // JNI work, since most JNI functions may not be called while one is pending.
    env->ExceptionDescribe();
    env->ExceptionClear();
    throw Base::InvalidOperationException("Java call failed: " + std::string(what));
}

// Java strings are UTF-16; "modified UTF-8" would mangle characters outside the basic plane.
jstring ToJava(JNIEnv* env, const std::string& text) {
    const std::u16string units = Base::ToUtf16(text);
    jstring s =
        env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    Check(env, "NewString");
    return s;
}

// A null string, or one whose characters cannot be obtained, reads as empty. The length is passed
// on because the characters need not be zero-terminated, and the buffer is released only after the
// copy.
std::string FromJava(JNIEnv* env, jstring text) {
    if (!text) return {};
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) return {};
    std::string out = Base::ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(chars), length));
    env->ReleaseStringChars(text, chars);
    return out;
}

} // namespace

// Shared by copies of a JavaClass or JavaObject; the last one to go deletes the global reference,
// on whatever thread that happens.
struct JavaHandle {
    jobject ref = nullptr; // a global reference
    std::string name;

    JavaHandle(jobject global, std::string handleName) : ref(global), name(std::move(handleName)) {}
    ~JavaHandle() {
        if (JNIEnv* env = FindEnv(); env && ref) env->DeleteGlobalRef(ref);
    }
    JavaHandle(const JavaHandle&) = delete;
    JavaHandle& operator=(const JavaHandle&) = delete;
};

JavaClass::JavaClass(const std::string& className) {
    JNIEnv* env = Env();
    LocalFrame frame(env);
    std::string path = className;
    // FindClass wants slashes, so com.kx.engine.KXPlayer becomes com/kx/engine/KXPlayer. On a
    // thread attached from native code it searches the system class loader, which does not know
    // the app's classes, so construct this from a thread Java started.
    std::replace(path.begin(), path.end(), '.', '/');
    jclass cls = env->FindClass(path.c_str());
    Check(env, "FindClass " + className);
    // cls is a local reference that ends with the frame, so the handle takes a global one.
    handle_ = std::make_shared<const JavaHandle>(env->NewGlobalRef(cls), className);
}

JavaObject JavaClass::GetStaticObject(const std::string& field) const {
    if (!handle_) throw Base::InvalidOperationException("Java class is null");
    JNIEnv* env = Env();
    LocalFrame frame(env);
    // Through reflection, so the field's declared type need not be known here.
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID getField =
        env->GetMethodID(classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    Check(env, "Class.getField");
    jobject reflected = env->CallObjectMethod(handle_->ref, getField, ToJava(env, field));
    // getField sees public fields only; a missing or non-public one raises NoSuchFieldException,
    // which is turned into ours here.
    Check(env, "getField " + field);
    jclass fieldClass = env->FindClass("java/lang/reflect/Field");
    jmethodID get = env->GetMethodID(fieldClass, "get", "(Ljava/lang/Object;)Ljava/lang/Object;");
    Check(env, "Field.get");
    jobject value = env->CallObjectMethod(reflected, get, nullptr);
    Check(env, "get " + field);
    JavaObject object;
    if (value)
        object.handle_ =
            std::make_shared<const JavaHandle>(env->NewGlobalRef(value), handle_->name + "." + field);
    return object;
}

void JavaObject::Call(const std::string& method, const std::vector<std::string>& arguments) const {
    if (!handle_) throw Base::InvalidOperationException("Java method " + method + " called on a null object");
    JNIEnv* env = Env();
    LocalFrame frame(env);
    std::string signature = "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        signature += "Ljava/lang/String;";
    // Two arguments give (Ljava/lang/String;Ljava/lang/String;)V. JNI matches it exactly, so a
    // method with another return type or parameter type is not found and Check throws.
    signature += ")V";
    jclass cls = env->GetObjectClass(handle_->ref);
    jmethodID id = env->GetMethodID(cls, method.c_str(), signature.c_str());
    Check(env, method + signature);
    std::vector<jvalue> values(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        values[i].l = ToJava(env, arguments[i]);
    env->CallVoidMethodA(handle_->ref, id, values.data());
    Check(env, method);
}

std::vector<JavaCall> JavaCallRecorder::Calls() {
    return {};
}

void JavaCallRecorder::Clear() {}

} // namespace Engine

// The VM calls this when the library is loaded, before Java can enter its native methods, so gVm
// is set in time for them.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    Engine::gVm = vm;
    return JNI_VERSION_1_6;
}

// KXPlayer.nativeSendMessage(objectName, methodName, text), from any Java thread.
extern "C" JNIEXPORT void JNICALL Java_com_kx_engine_KXPlayer_nativeSendMessage(JNIEnv* env, jclass,
                                                                                jstring objectName,
                                                                                jstring methodName,
                                                                                jstring text) {
    // The jstrings are local references, valid on this thread until return, so they are copied
    // into owned strings before Send queues them for the main thread.
    Engine::NativeMessages::Send(Engine::FromJava(env, objectName), Engine::FromJava(env, methodName),
                                 Engine::FromJava(env, text));
}

#endif
