#pragma once
// Draws its object's mesh with its material.
#include "platform/base/Export.h"
#include "platform/engine/render/Renderer.h"

namespace Engine {

class KX_API MeshRenderer : public Renderer {};

} // namespace Engine
