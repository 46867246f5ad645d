// Compound value texts come from config tables made outside the client: every reader must either give a
// value or raise one of the system's errors.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/core/EngineExtention.h"
#include "platform/base/Errors.h"
#include "platform/engine/log/Debug.h"

namespace {

template <class Read> void Try(Read read) {
    try {
        read();
    } catch (const Base::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleEnabled(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace KX::EngineExtention;
    Try([&] { ToIntArray(text); });
    Try([&] { ToFloatArray(text); });
    Try([&] { ToLongArray(text); });
    Try([&] { ToVector2Array(text); });
    Try([&] { ToVector3Array(text); });
    Try([&] { ToGVector3Array(text); });
    Try([&] { ToVector2IntArray(text); });
    Try([&] { ToIntDictionary(text); });
    Try([&] { ToStringDictionary(text); });
    Try([&] { ToString2StringDictionary(text); });
    Try([&] { ToFloatDictionary(text); });
    Try([&] { ToListIntDictionary(text); });
    Try([&] { ToColor(text); });
    Try([&] { ToFloat(text); });
    Try([&] { ToLong(text); });
    return 0;
}
