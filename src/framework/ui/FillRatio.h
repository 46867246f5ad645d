#pragma once
// The fill ratio of an image: its fill amount when it is of the filled kind, else its rectangle's
// width as a fraction of `fullWidth` (0 when that is 0). Writing limits the value to 0..1 and keeps
// the height.
#include "platform/base/Export.h"

namespace Engine {
class Image;
}

namespace KX {

KX_API float ReadFillRatio(const Engine::Image& image, float fullWidth);
KX_API void WriteFillRatio(Engine::Image& image, float fullWidth, float value);

} // namespace KX
