#pragma once
// What every config table offers: being loaded once from its blob.
#include <cstdint>
#include <vector>

#include "platform/base/Export.h"

namespace KX {

class KX_API IConfig {
public:
    virtual ~IConfig() = default;
    virtual void Deserialize(std::vector<std::uint8_t> bytes, bool lazy = false) = 0;
};

} // namespace KX
