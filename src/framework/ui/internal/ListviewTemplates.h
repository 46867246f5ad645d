#pragma once
// What the list views share about template objects.
#include <string>

#include "platform/engine/ui/RectTransform.h"

namespace KX::ListviewTemplates {

// The name with every "(Clone)" taken out: the pool key of a template and of its copies.
std::string PoolName(std::string name);

// Anchors and pivot at the rectangle's top-left corner.
void AnchorTopLeft(Engine::RectTransform& rect);

} // namespace KX::ListviewTemplates
