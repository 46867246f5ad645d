// Stand-in declarations of the few Java Native Interface names the Android code uses, so that code is
// compiled (not linked) off Android. Written from the calls made; not the platform's header.
#pragma once
#include <cstdint>

using jint = std::int32_t;
using jsize = jint;
using jchar = std::uint16_t;
using jboolean = std::uint8_t;
class _jobject {};
using jobject = _jobject*;
using jclass = jobject;
using jstring = jobject;
struct _jmethodID;
using jmethodID = _jmethodID*;
union jvalue {
    jint i;
    jobject l;
};

constexpr jint JNI_OK = 0;
constexpr jint JNI_VERSION_1_6 = 0x00010006;
#define JNIEXPORT __attribute__((visibility("default")))
#define JNICALL

struct JNIEnv {
    jint PushLocalFrame(jint capacity);
    jobject PopLocalFrame(jobject result);
    jboolean ExceptionCheck();
    void ExceptionDescribe();
    void ExceptionClear();
    jstring NewString(const jchar* units, jsize length);
    jsize GetStringLength(jstring text);
    const jchar* GetStringChars(jstring text, jboolean* isCopy);
    void ReleaseStringChars(jstring text, const jchar* chars);
    jclass FindClass(const char* name);
    jobject NewGlobalRef(jobject object);
    void DeleteGlobalRef(jobject object);
    jmethodID GetMethodID(jclass cls, const char* name, const char* signature);
    jobject CallObjectMethod(jobject object, jmethodID method, ...);
    jclass GetObjectClass(jobject object);
    void CallVoidMethodA(jobject object, jmethodID method, const jvalue* arguments);
};

struct JavaVM {
    jint GetEnv(void** env, jint version);
    jint AttachCurrentThread(JNIEnv** env, void* arguments);
};
