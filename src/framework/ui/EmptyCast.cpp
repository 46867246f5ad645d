/*
 * Draws nothing, because the mesh is cleared and no geometry is added back.
 */
#include "framework/ui/EmptyCast.h"

#include "platform/engine/core/GameObject.h"

namespace KX {

void EmptyCast::Awake() {
    MaskableGraphic::Awake();
    useLegacyMeshGeneration = false;
}

void EmptyCast::OnPopulateMesh(Engine::VertexHelper& vh) {
    vh.Clear();
}

} // namespace KX
