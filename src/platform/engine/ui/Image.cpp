/*
 * Builds the single quad that shows a sprite and sizes the object to that sprite. The setters here
 * store a value and mark the mesh dirty, so the geometry is made later, when OnPopulateMesh runs.
 */
#include "platform/engine/ui/Image.h"

#include "platform/engine/math/Mathf.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"

namespace Engine {

void Image::SetSprite(std::shared_ptr<Sprite> value) {
    sprite_ = std::move(value);
    SetVerticesDirty();
}

void Image::SetType(Type value) {
    type_ = value;
    SetVerticesDirty();
}

void Image::SetFillAmount(float value) {
    fillAmount_ = Mathf::Clamp01(value);
    SetVerticesDirty();
}

void Image::SetPreserveAspect(bool value) {
    preserveAspect_ = value;
    SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod value) {
    fillMethod_ = value;
    SetVerticesDirty();
}

void Image::SetNativeSize() {
    auto* rect = rectTransform();
    if (!sprite_ || !rect) return;
    const Canvas* owner = canvas();
    const float canvasPixelsPerUnit = owner ? owner->referencePixelsPerUnit() : 100.0f;
    const float pixelsPerUnit = sprite_->pixelsPerUnit() / canvasPixelsPerUnit;
    // Anchors are collapsed to one point first, so that sizeDelta alone is the size. A 64-pixel
    // sprite at 200 pixels per unit on a canvas at 100 becomes 32 units wide.
    rect->SetAnchorMax(rect->anchorMin());
    rect->SetSizeDelta(sprite_->rect().size() / pixelsPerUnit);
    SetVerticesDirty();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    const auto* rect = rectTransform();
    if (!rect) return;
    Vector2 min = rect->rect().min();
    Vector2 max = rect->rect().max();
    if (preserveAspect_ && sprite_ && sprite_->rect().width > 0.0f && sprite_->rect().height > 0.0f &&
        (type_ == Type::Simple || type_ == Type::Filled)) {
        // The largest rectangle of the sprite's shape inside the own one, placed by the pivot.
        const Vector2 size = max - min;
        const float aspect = sprite_->rect().width / sprite_->rect().height;
        // In a 200 by 100 rectangle a square sprite fits as 100 by 100; a pivot of 0.5 then moves
        // min.x by 50, which centres it.
        const Vector2 fitted = size.x / size.y > aspect ? Vector2(size.y * aspect, size.y) : Vector2(size.x, size.x / aspect);
        const Vector2 pivot = rect->pivot();
        min += Vector2::Scale(size - fitted, pivot);
        max = min + fitted;
    }
    Vector2 uvMax = Vector2::one();
    if (type_ == Type::Filled) {
        if (fillAmount_ <= 0.0f) return;
        const int axis = fillMethod_ == FillMethod::Horizontal ? 0 : 1;
        // Position and texture coordinate are cut by the same fraction, so the picture is cropped,
        // not squeezed: 0.25 of a 100-wide quad is 25 wide and ends at u 0.25.
        max[axis] = min[axis] + (max[axis] - min[axis]) * fillAmount_;
        uvMax[axis] = fillAmount_;
    }
    vh.AddQuad(min, max, drawColor(), Vector2::zero(), uvMax);
}

} // namespace Engine
