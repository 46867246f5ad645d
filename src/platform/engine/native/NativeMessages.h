#pragma once
// Messages from native code to the scene: an object name, a method name and one text. Native code may
// send from any thread; each message is delivered on the main thread, at step 4 of a frame and in sending
// order, to every `NativeMessageReceiver` component of the first active scene object with that name that
// offers the method. A receiver that throws is logged and the others still get the message.
#include <string>

#include "platform/base/Export.h"

namespace Engine {

class KX_API NativeMessages {
public:
    static void Send(std::string objectName, std::string methodName, std::string text);
};

} // namespace Engine
