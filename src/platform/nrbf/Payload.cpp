#include "platform/nrbf/Payload.h"

#include <algorithm>

namespace Nrbf {

// The arena starts at about what a payload of this size needs: its bytes, copied, and its values.
Payload::Payload(std::size_t inputSize) : arena_(std::max<std::size_t>(1024, inputSize * 3)) {}

} // namespace Nrbf
