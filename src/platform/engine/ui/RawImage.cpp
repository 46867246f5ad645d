/*
 * Draws a texture as one quad over the object's rectangle, with uvRect choosing the texture
 * coordinates at its corners.
 */
#include "platform/engine/ui/RawImage.h"

#include "platform/engine/render/Texture2D.h"
#include "platform/engine/ui/RectTransform.h"

namespace Engine {

void RawImage::SetTexture(std::shared_ptr<Texture2D> value) {
    texture_ = std::move(value);
    SetVerticesDirty();
}

void RawImage::SetUvRect(Rect value) {
    uvRect_ = value;
    SetVerticesDirty();
}

void RawImage::SetNativeSize() {
    auto* rect = rectTransform();
    if (!texture_ || !rect) return;
    // Equal anchors make sizeDelta the full size: a 256-pixel-wide texture with a uvRect width of
    // 0.5 gives 128.
    rect->SetAnchorMax(rect->anchorMin());
    rect->SetSizeDelta({static_cast<float>(texture_->width()) * uvRect_.width,
                        static_cast<float>(texture_->height()) * uvRect_.height});
    SetVerticesDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    if (const auto* rect = rectTransform())
        vh.AddQuad(rect->rect().min(), rect->rect().max(), drawColor(), uvRect_.min(), uvRect_.max());
}

} // namespace Engine
