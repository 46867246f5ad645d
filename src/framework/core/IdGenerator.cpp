#include "framework/core/IdGenerator.h"

#include "platform/engine/async/MainThread.h"

namespace KX {

std::int32_t IdGenerator::index = 1;

std::int32_t IdGenerator::Generator() {
    KX_ASSERT_MAIN_THREAD();
    const std::int32_t id = index;
    index = static_cast<std::int32_t>(static_cast<std::uint32_t>(index) + 1u);
    return id;
}

} // namespace KX
