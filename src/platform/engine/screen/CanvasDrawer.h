#pragma once
// Turns the loaded scenes' canvases into one frame's draw list, in the engine's order: canvases by sort
// order (nested canvases that override sorting on their own), each in hierarchy order. It draws images
// (simple and filled, sprites mapped by their rectangle), raw images (their UV rectangle), text labels
// (glyphs of their font where the label laid them out, rich-text colours, sprite tags), each with its
// colour, its canvas groups' alpha and its material's `_Color` tint, through the full placement of its
// rect transform. A scroll view's content is clipped to its viewport.
//
// Quads share a batch with an earlier one of the same texture and clip when nothing drawn in between
// overlaps them, so a frame takes about one draw call per texture and clip. A sprite or raw image whose
// texture is missing, and text whose font cannot draw glyphs, show a checkered placeholder; each such
// graphic (or font) is reported with one warning, which names the sprite when it has a name.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/render/DrawList.h"

namespace Engine {

class Camera;
class Canvas;
class FontAsset;
class GameObject;
class GlyphAtlas;
class Graphic;
class Image;
class RawImage;
class TextLabel;
class Texture2D;
struct UIVertex;

class KX_API CanvasDrawer {
public:
    explicit CanvasDrawer(GlyphAtlas& atlas);

    // The frame as the scenes stand now, for a screen of `width` × `height` pixels.
    void Draw(DrawList& list, std::int32_t width, std::int32_t height);

    // The checkered texture placeholders show.
    const std::shared_ptr<Texture2D>& placeholder() const noexcept { return placeholder_; }

private:
    struct View {
        Matrix4x4 toWorld;
        const Camera* camera;
        float alpha;
        std::optional<Rect> clip;
    };

    void DrawCanvas(Canvas& canvas);
    void Walk(GameObject& go, View view);
    void DrawGraphic(Graphic& graphic, const View& view);
    void DrawText(TextLabel& label, const View& view, Color tint);
    void DrawMesh(Graphic& graphic, const View& view, Color tint);
    // What a mesh is drawn with: the texture, the rectangle of it the mesh's coordinates span, or the
    // atlas's white texel for an untextured graphic.
    struct MeshTexture {
        std::shared_ptr<const Texture2D> texture;
        Rect source;
        bool white;
    };
    MeshTexture TextureOf(Graphic& graphic);
    // The mesh's vertices on screen; `bounds` becomes the rectangle they span.
    std::vector<DrawVertex> ScreenVertices(Graphic& graphic, const View& view, Color tint,
                                           const MeshTexture& texture, Rect& bounds) const;
    // A quad of the local rectangle `area`; `uv` is in texture coordinates with the origin at the top-left.
    void Quad(const std::shared_ptr<const Texture2D>& texture, const View& view, Rect area, Rect uv, Color color,
              const Graphic* owner);
    Vector2 ToScreen(const View& view, Vector3 local) const;
    // The batch a quad of `owner` covering `bounds` joins.
    DrawBatch& BatchFor(const std::shared_ptr<const Texture2D>& texture, const std::optional<Rect>& clip,
                        Rect bounds, const Graphic* owner);
    void WarnOnce(std::int32_t instanceId, const GameObject& go, const std::string& what);

    GlyphAtlas& atlas_;
    std::shared_ptr<Texture2D> placeholder_;
    DrawList* list_ = nullptr;
    std::vector<const GameObject*> clippers_;
    // Per batch, the graphic whose area it took last, so one graphic's quads share one area.
    std::vector<const Graphic*> lastOwners_;
    std::unordered_set<std::int32_t> warned_;
    std::unordered_set<const FontAsset*> warnedFonts_;
};

} // namespace Engine
