/*
 * Collects the enabled canvases of the active and persistent scenes, sorts them, and walks each
 * one's objects parent before child, so later quads lie over earlier ones. A view passed by value
 * carries placement, camera, alpha and clip down the tree, and both meshes and text end up as
 * screen vertices in a batch chosen by texture and clip. The list being filled, the scroll
 * viewports met so far and the last graphic of each batch are members that hold only for the
 * current build, while the sets of issued warnings last across frames. Draw has to set the list
 * before anything else runs, since projection and batching both read it.
 */
#include "platform/engine/screen/CanvasDrawer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/screen/GlyphAtlas.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/text/FontAsset.h"
#include "platform/engine/text/SpriteAsset.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/ComponentCast.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"

namespace Engine {

namespace {

// How far a quad (or batch) may look for a batch of its texture past batches it does not overlap.
constexpr std::size_t BatchLookBack = 64;
// Side of one checker square in pixels; the texture is two squares each way, so 16 by 16.
constexpr std::int32_t PlaceholderCell = 8;

std::shared_ptr<Texture2D> MakePlaceholder() {
    auto texture = std::make_shared<Texture2D>(PlaceholderCell * 2, PlaceholderCell * 2);
    const auto pixels = texture->pixels();
    for (std::int32_t y = 0; y < texture->height(); ++y)
        for (std::int32_t x = 0; x < texture->width(); ++x) {
            // The parity of the column and row of squares picks the colour: pixel (8, 0) gives 1 +
            // 0, odd, so black, and (8, 8) gives 1 + 1, even, so magenta.
            const bool magenta = (x / PlaceholderCell + y / PlaceholderCell) % 2 == 0;
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y * texture->width() + x) * 4];
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
            p[3] = 255;
        }
    return texture;
}

// Compares each area of one batch with those of the other rather than one box around each batch,
// so two batches whose quads are scattered but never touch still count as apart.
bool Overlap(const DrawBatch& a, const DrawBatch& b) {
    for (const Rect& x : a.areas)
        for (const Rect& y : b.areas)
            if (x.Overlaps(y)) return true;
    return false;
}

// A batch that a later batch of its texture and clip can take, with nothing in between overlapping it,
// is drawn at the later one's place: quads join earlier batches as they come, this moves batches on.
void MergeForward(std::vector<DrawBatch>& batches) {
    // The index moves on only when nothing merged, because an erase puts the next batch at the
    // same place.
    for (std::size_t i = 0; i < batches.size();) {
        bool merged = false;
        for (std::size_t j = i + 1; j < batches.size() && j - i <= BatchLookBack; ++j) {
            DrawBatch& later = batches[j];
            // The match is tested before the overlap: batches that match may overlap, since the
            // merged one keeps their order.
            if (later.texture == batches[i].texture && later.clip == batches[i].clip) {
                DrawBatch& earlier = batches[i];
                // The earlier vertices go in front, so the later batch's indices must rise by
                // their number: with 4 earlier vertices, index 0 becomes 4.
                const int shift = static_cast<int>(earlier.vertices.size());
                for (int& index : later.indices)
                    index += shift;
                // Earlier geometry is put first in vertices and indices alike, so it is still
                // drawn beneath the later geometry. The order of the areas does not matter, as
                // they are only tested for overlap.
                later.vertices.insert(later.vertices.begin(), earlier.vertices.begin(), earlier.vertices.end());
                later.indices.insert(later.indices.begin(), earlier.indices.begin(), earlier.indices.end());
                later.areas.insert(later.areas.end(), earlier.areas.begin(), earlier.areas.end());
                // This shifts the batches and leaves the references taken above invalid, so the
                // loop must end here without using them. The owners kept per batch are not shifted
                // with them, which is why merging waits until all quads are placed.
                batches.erase(batches.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
            // Moving past a batch it overlaps would draw this one over something meant to cover
            // it, so the search ends.
            if (Overlap(batches[i], later)) break;
        }
        if (!merged) ++i;
    }
}

// Tells whether a texture can be sampled: present, not empty, and with exactly four bytes for each
// pixel, so a 2 by 2 texture needs 16.
bool Usable(const Texture2D* texture) {
    return texture && texture->width() > 0 && texture->height() > 0 &&
           texture->pixels().size() ==
               static_cast<std::size_t>(texture->width()) * static_cast<std::size_t>(texture->height()) * 4;
}

// Clamps before scaling, since a colour outside 0 to 1 would wrap in the byte; 0.5 gives 127.5,
// which rounds to 128.
std::uint8_t Byte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Rectangles of no size count too, which lets callers grow a bounding box point by point.
Rect Union(Rect a, Rect b) {
    return Rect::MinMaxRect(std::min(a.xMin(), b.xMin()), std::min(a.yMin(), b.yMin()), std::max(a.xMax(), b.xMax()),
                            std::max(a.yMax(), b.yMax()));
}

// No first rectangle means no clip yet, so the second is taken whole. Rectangles that do not meet
// give one of zero size, not a negative one: x spans 0 to 10 and 20 to 30 give xMin 20 and xMax
// max(20, 10) = 20.
std::optional<Rect> Intersect(const std::optional<Rect>& a, Rect b) {
    if (!a) return b;
    const float xMin = std::max(a->xMin(), b.xMin());
    const float yMin = std::max(a->yMin(), b.yMin());
    return Rect::MinMaxRect(xMin, yMin, std::max(xMin, std::min(a->xMax(), b.xMax())),
                            std::max(yMin, std::min(a->yMax(), b.yMax())));
}

// Looks at the canvas's own enabled flag only; callers check whether the object is active. A
// disabled canvas counts as none.
const Canvas* EnabledCanvas(const GameObject& go) {
    for (const auto& component : go.components())
        if (const auto* canvas = ComponentCast<Canvas>(component.get()); canvas && canvas->enabled()) return canvas;
    return nullptr;
}

// The canvases that are drawn as a whole of their own: roots, and nested ones that override sorting.
void FindCanvases(GameObject& go, bool underCanvas, std::vector<Canvas*>& out) {
    // Since a disabled canvas is passed over, an enabled one below it with no other canvas above
    // is taken as a root. Inactive children are left out with all that is below them.
    const Canvas* canvas = EnabledCanvas(go);
    if (canvas && (!underCanvas || canvas->overrideSorting())) out.push_back(const_cast<Canvas*>(canvas));
    for (const auto& child : go.children())
        if (child->activeSelf()) FindCanvases(*child, underCanvas || canvas, out);
}

std::int32_t TintId() {
    static const std::int32_t id = Shader::PropertyToID("_Color");
    return id;
}

} // namespace

// The atlas is held by reference and must outlive the drawer.
CanvasDrawer::CanvasDrawer(GlyphAtlas& atlas) : atlas_(atlas), placeholder_(MakePlaceholder()) {}

void CanvasDrawer::Draw(DrawList& list, std::int32_t width, std::int32_t height) {
    std::vector<Canvas*> canvases;
    Runtime& runtime = Runtime::Instance();
    for (Scene* scene : {&runtime.activeScene(), &runtime.persistentScene()})
        for (GameObject* root : scene->GetRootGameObjects())
            if (root->activeSelf()) FindCanvases(*root, false, canvases);
    // The sort is stable, so canvases of equal order stay in the order they were found, with the
    // active scene's before the persistent ones.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });

    // A frame that needs more glyphs than the atlas holds starts the atlas afresh and is built again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each attempt starts from an empty list, because texture coordinates from before an atlas
        // reset no longer point at the right glyphs.
        list.Clear();
        list.width = width;
        list.height = height;
        list_ = &list;
        // Kept index for index with the list's batches, so it is emptied whenever they are.
        lastOwners_.clear();
        for (Canvas* canvas : canvases)
            DrawCanvas(*canvas);
        MergeForward(list.batches);
        // With no overflow the first build stands. Otherwise the atlas is emptied so the second
        // build holds only glyphs this frame uses, without those left from earlier frames.
        if (!atlas_.overflowed()) break;
        atlas_.Clear();
    }
    list_ = nullptr;
}

void CanvasDrawer::DrawCanvas(Canvas& canvas) {
    View view;
    view.toWorld = canvas.transform()->localToWorldMatrix();
    // With no camera, world coordinates are taken as screen pixels. A camera-space canvas that has
    // no camera set is drawn this way too.
    view.camera = nullptr;
    if (canvas.renderMode() == RenderMode::ScreenSpaceCamera) view.camera = canvas.worldCamera();
    if (canvas.renderMode() == RenderMode::WorldSpace) {
        // A world-space canvas falls back on the main camera, and draws nothing when there is
        // none, as its units are not pixels.
        view.camera = canvas.worldCamera() ? canvas.worldCamera() : Camera::main();
        if (!view.camera) return;
    }
    // Starts from the parent because the walk applies the groups on the canvas's own object;
    // starting from the object itself would count them twice.
    view.alpha = CanvasGroup::AlphaOf(canvas.gameObject()->parent());
    clippers_.clear();
    Walk(*canvas.gameObject(), view);
}

// The view is a copy, so the alpha and clip changed here reach this object and those below it but
// not its siblings.
void CanvasDrawer::Walk(GameObject& go, View view) {
    const auto& components = go.components();
    bool ignoreParents = false;
    float groups = 1.0f;
    // Groups and scroll views are gathered before anything is drawn, so they take effect whatever
    // their place among the components.
    for (std::size_t c = 1; c < components.size(); ++c) {
        Component* component = components[c].get();
        if (const auto* group = ComponentCast<CanvasGroup>(component); group && group->enabled()) {
            groups *= group->alpha();
            ignoreParents = ignoreParents || group->ignoreParentGroups();
        } else if (const auto* scroll = ComponentCast<ScrollRect>(component); scroll && scroll->isActiveAndEnabled()) {
            // A viewport is only noted here and clips when the walk reaches it. Without one set,
            // the scroll view's own rectangle serves, and it is found just below in this same
            // call.
            const RectTransform* viewport = scroll->viewport() ? scroll->viewport() : scroll->rectTransform();
            if (viewport) clippers_.push_back(viewport->gameObject());
        }
    }
    // Under an inherited alpha of 0.5, a group of 0.8 gives 0.4; if it ignores its parents, the
    // inherited part becomes 1 and the result is 0.8.
    view.alpha = (ignoreParents ? 1.0f : view.alpha) * groups;

    const auto* rect = ComponentCast<RectTransform>(go.transform());
    if (rect && std::find(clippers_.begin(), clippers_.end(), &go) != clippers_.end()) {
        const Rect area = rect->rect();
        Rect bounds;
        for (int i = 0; i < 4; ++i) {
            // The four corners are projected one by one, so a rotated viewport clips to the
            // upright box around it, not to its slanted edges.
            const Vector2 corner = ToScreen(view, {i < 2 ? area.xMin() : area.xMax(), i % 2 ? area.yMax() : area.yMin(), 0});
            bounds = i == 0 ? Rect(corner.x, corner.y, 0, 0) : Union(bounds, Rect(corner.x, corner.y, 0, 0));
        }
        // Nested viewports narrow each other, as the inherited clip is cut by this one.
        view.clip = Intersect(view.clip, bounds);
    }

    // Zero alpha skips only this object's graphics. The children are still walked, since a group
    // below may ignore its parents and be visible.
    if (rect && view.alpha > 0.0f)
        for (std::size_t c = 1; c < components.size(); ++c)
            if (auto* graphic = ComponentCast<Graphic>(components[c].get()); graphic && graphic->enabled())
                DrawGraphic(*graphic, view);

    for (const auto& child : go.children()) {
        if (!child->activeSelf()) continue;
        // Such a canvas is in Draw's list already, so walking it here would draw it twice. Drawn
        // from there, it starts without the clip of the scroll views above it.
        if (const Canvas* nested = EnabledCanvas(*child); nested && nested->overrideSorting()) continue;
        const Transform* t = child->transform();
        View below = view;
        // Placement is built up step by step from the parent's matrix, so the local transform goes
        // on the right.
        below.toWorld = view.toWorld * Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale());
        Walk(*child, below);
    }
}

// The engine's y runs up from the bottom and the draw list's runs down from the top: on a screen
// 600 high, y 100 becomes 500.
Vector2 CanvasDrawer::ToScreen(const View& view, Vector3 local) const {
    const Vector3 world = view.toWorld.MultiplyPoint3x4(local);
    const Vector3 screen = view.camera ? view.camera->WorldToScreenPoint(world) : world;
    return {screen.x, static_cast<float>(list_->height) - screen.y};
}

void CanvasDrawer::DrawGraphic(Graphic& graphic, const View& view) {
    const auto& material = graphic.material();
    const Color tint = material ? material->GetColor(TintId()) : Color::white();
    // The product is zero if any one factor is, so a fully transparent graphic adds no vertices
    // and gives no placeholder warning.
    if (graphic.drawColor().a * tint.a * view.alpha <= 0.0f) return;
    if (auto* label = ComponentCast<TextLabel>(&graphic)) {
        DrawText(*label, view, tint);
        return;
    }
    DrawMesh(graphic, view, tint);
}

void CanvasDrawer::DrawMesh(Graphic& graphic, const View& view, Color tint) {
    const VertexHelper& mesh = graphic.mesh();
    if (mesh.indices().empty()) return;
    const MeshTexture texture = TextureOf(graphic);
    Rect bounds;
    // Vertices are made before a batch is picked, because the choice depends on the bounds they
    // span.
    const std::vector<DrawVertex> vertices = ScreenVertices(graphic, view, tint, texture, bounds);
    DrawBatch& batch = BatchFor(texture.texture, view.clip, bounds, &graphic);
    // Mesh indices count from the mesh's own first vertex, so they are raised by what the batch
    // already holds.
    const int base = static_cast<int>(batch.vertices.size());
    batch.vertices.insert(batch.vertices.end(), vertices.begin(), vertices.end());
    for (const std::int32_t index : mesh.indices())
        batch.indices.push_back(base + index);
}

// Texture coordinates of the mesh are those of the picture (origin bottom-left); a sprite is a
// rectangle of its texture.
CanvasDrawer::MeshTexture CanvasDrawer::TextureOf(Graphic& graphic) {
    // An untextured graphic uses the glyph atlas's texture, so it can share a batch with text.
    MeshTexture chosen{atlas_.texture(), Rect(0, 0, 1, 1), true};
    const auto* image = ComponentCast<Image>(&graphic);
    const auto* raw = image ? nullptr : ComponentCast<RawImage>(&graphic);
    if (image && image->sprite()) {
        const auto& sprite = image->sprite();
        if (Usable(sprite->texture().get())) {
            chosen.texture = sprite->texture();
            const auto w = static_cast<float>(sprite->texture()->width());
            const auto h = static_cast<float>(sprite->texture()->height());
            const Rect r = sprite->rect();
            // Turns texels into fractions of the texture: a sprite at (32, 0) of 32 by 32 in a 64
            // by 64 texture gives (0.5, 0, 0.5, 0.5).
            chosen.source = Rect(r.x / w, r.y / h, r.width / w, r.height / h);
        } else {
            // The source stays the full rectangle, as the sprite's own has no meaning in the
            // placeholder.
            chosen.texture = placeholder_;
            WarnOnce(graphic.GetInstanceID(), *graphic.gameObject(),
                     sprite->name().empty() ? "its sprite has no texture"
                                            : "its sprite '" + sprite->name() + "' has no texture");
        }
        chosen.white = false;
    } else if (raw && raw->texture()) {
        if (Usable(raw->texture().get())) {
            chosen.texture = raw->texture();
        } else {
            chosen.texture = placeholder_;
            WarnOnce(graphic.GetInstanceID(), *graphic.gameObject(), "its texture is empty");
        }
        chosen.white = false;
    }
    return chosen;
}

std::vector<DrawVertex> CanvasDrawer::ScreenVertices(Graphic& graphic, const View& view, Color tint,
                                                     const MeshTexture& texture, Rect& bounds) const {
    const VertexHelper& mesh = graphic.mesh();
    const Color multiply(tint.r, tint.g, tint.b, tint.a * view.alpha);
    const Vector2 whiteUV = atlas_.whiteUV();
    const Rect& source = texture.source;
    const std::size_t first = 0;
    std::vector<DrawVertex> vertices;
    vertices.reserve(mesh.vertices().size());
    for (const UIVertex& vertex : mesh.vertices()) {
        DrawVertex out;
        const Vector2 at = ToScreen(view, vertex.position);
        out.x = at.x;
        out.y = at.y;
        const Color color = Multiply(vertex.color, multiply);
        out.r = Byte(color.r);
        out.g = Byte(color.g);
        out.b = Byte(color.b);
        out.a = Byte(color.a);
        if (texture.white) {
            out.u = whiteUV.x;
            out.v = whiteUV.y;
        } else {
            out.u = source.x + vertex.uv0.x * source.width;
            // Flips v to the top-left origin after mapping into the source: with source y 0 and
            // height 0.5, the mesh's v of 1 gives 0.5 and its v of 0 gives 1.
            out.v = 1.0f - (source.y + vertex.uv0.y * source.height);
        }
        // The first vertex starts the bounds; joining it to an empty rectangle would stretch them
        // to the screen's origin.
        bounds = vertices.size() == first ? Rect(at.x, at.y, 0, 0) : Union(bounds, Rect(at.x, at.y, 0, 0));
        vertices.push_back(out);
    }
    return vertices;
}

void CanvasDrawer::DrawText(TextLabel& label, const View& view, Color tint) {
    const TextInfo& info = label.textInfo();
    if (info.characterInfo.empty()) return;
    const std::shared_ptr<FontAsset>& font = label.font();
    const float fontSize = label.fontSize();
    if (!font->hasFace() && warnedFonts_.insert(font.get()).second)
        Debug::LogWarning("Font '" + font->name() + "' has no glyphs to draw; text is shown as placeholders");

    // Glyphs are drawn at the size they take on screen, so they stay sharp under the canvas scale.
    const float pixelsPerUnit = (ToScreen(view, {1, 0, 0}) - ToScreen(view, {0, 0, 0})).magnitude();
    // A size of 24 at 1.5 pixels per unit asks for glyphs of 36 pixels, and one glyph pixel then
    // spans 24 / 36 of a unit. Past the limits that ratio makes up the difference, so text keeps
    // its size but is scaled.
    const auto pixelSize = static_cast<std::int32_t>(std::clamp(std::lround(fontSize * pixelsPerUnit), 1l, 512l));
    const float unitsPerPixel = fontSize / static_cast<float>(pixelSize);
    const float atlasSize = static_cast<float>(atlas_.size());
    const Color base = Multiply(label.drawColor(), Color(tint.r, tint.g, tint.b, tint.a * view.alpha));
    const auto& sprites = label.spriteAsset();

    for (const TextCharacterInfo& character : info.characterInfo) {
        const Rect box = character.box;
        const Color color = Multiply(base, character.color);
        if (character.isSprite) {
            const Sprite* sprite = character.spriteIndex >= 0 && sprites
                                       ? sprites->sprites[static_cast<std::size_t>(character.spriteIndex)].get()
                                       : nullptr;
            // A sprite is no taller than the font size and is centred in its box: size 20 in a box
            // from 0 to 30 gives 5 to 25.
            const float height = std::min(fontSize, box.height);
            const Rect area(box.x, box.center().y - height * 0.5f, box.width, height);
            // Sprites keep their own colours and take only the alpha from the text.
            const Color spriteColor(1, 1, 1, color.a);
            if (sprite && Usable(sprite->texture().get())) {
                const auto w = static_cast<float>(sprite->texture()->width());
                const auto h = static_cast<float>(sprite->texture()->height());
                const Rect r = sprite->rect();
                // Here v is measured from the top, so the sprite's upper edge comes first: y 0 and
                // height 32 of 64 give v 0.5 and height 0.5, the lower half.
                Quad(sprite->texture(), view, area, Rect(r.x / w, 1.0f - r.yMax() / h, r.width / w, r.height / h),
                     spriteColor, &label);
            } else {
                WarnOnce(label.GetInstanceID(), *label.gameObject(), "a sprite tag names no sprite with a texture");
                Quad(placeholder_, view, area, Rect(0, 0, 1, 1), spriteColor, &label);
            }
            continue;
        }
        // Blanks are passed over before the glyph lookup; otherwise a font without a face would
        // show a placeholder for each space.
        if (character.character == U' ' || character.character == U'\t' || character.character == U'\u3000') continue;
        const GlyphAtlas::Glyph* glyph = font->hasFace() ? atlas_.Find(font, character.character, pixelSize) : nullptr;
        if (!glyph) {
            // No glyph because the atlas is full differs from no glyph at all: the label is left
            // unfinished here, and on the first attempt Draw builds the frame again. Other missing
            // glyphs get a placeholder box inset by a tenth of the width.
            if (atlas_.overflowed()) return;
            const float inset = box.width * 0.1f;
            Quad(placeholder_, view, Rect(box.x + inset, box.y + inset, box.width - 2 * inset, box.height - 2 * inset),
                 Rect(0, 0, 1, 1), Color(1, 1, 1, color.a), &label);
            continue;
        }
        // A glyph without a picture needs no quad and no placeholder.
        if (glyph->area.width <= 0.0f) continue;
        // The baseline lies above the box's bottom by the negated descender: bottom 10 and
        // descender -4 give 14. The glyph's left and top are pixel offsets from there, turned into
        // label units.
        const float baseline = box.yMin() - font->Descender(fontSize);
        const float left = box.xMin() + static_cast<float>(glyph->left) * unitsPerPixel;
        const float top = baseline + static_cast<float>(glyph->top) * unitsPerPixel;
        const Rect area(left, top - glyph->area.height * unitsPerPixel, glyph->area.width * unitsPerPixel,
                        glyph->area.height * unitsPerPixel);
        const Rect uv(glyph->area.x / atlasSize, glyph->area.y / atlasSize, glyph->area.width / atlasSize,
                      glyph->area.height / atlasSize);
        Quad(atlas_.texture(), view, area, uv, color, &label);
    }
}

void CanvasDrawer::Quad(const std::shared_ptr<const Texture2D>& texture, const View& view, Rect area, Rect uv,
                        Color color, const Graphic* owner) {
    // Bottom-left, top-left, top-right, bottom-right, as the graphics' meshes are made.
    const Vector3 corners[4] = {{area.xMin(), area.yMin(), 0}, {area.xMin(), area.yMax(), 0},
                                {area.xMax(), area.yMax(), 0}, {area.xMax(), area.yMin(), 0}};
    // The bottom corners take yMax, because v grows downwards here while the local y grows
    // upwards.
    const Vector2 uvs[4] = {{uv.xMin(), uv.yMax()}, {uv.xMin(), uv.yMin()}, {uv.xMax(), uv.yMin()}, {uv.xMax(), uv.yMax()}};
    DrawVertex vertices[4];
    Rect bounds;
    for (int i = 0; i < 4; ++i) {
        const Vector2 at = ToScreen(view, corners[i]);
        vertices[i] = {at.x, at.y, Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a), uvs[i].x, uvs[i].y};
        bounds = i == 0 ? Rect(at.x, at.y, 0, 0) : Union(bounds, Rect(at.x, at.y, 0, 0));
    }
    DrawBatch& batch = BatchFor(texture, view.clip, bounds, owner);
    const int base = static_cast<int>(batch.vertices.size());
    batch.vertices.insert(batch.vertices.end(), std::begin(vertices), std::end(vertices));
    // Two triangles share the diagonal from bottom-left to top-right.
    batch.indices.insert(batch.indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
}

// Searches from the newest batch backwards. The reference returned is good only until another
// batch is added, so callers fill it at once.
DrawBatch& CanvasDrawer::BatchFor(const std::shared_ptr<const Texture2D>& texture, const std::optional<Rect>& clip,
                                  Rect bounds, const Graphic* owner) {
    auto& batches = list_->batches;
    const auto take = [&](std::size_t index) -> DrawBatch& {
        DrawBatch& batch = batches[index];
        // Successive quads of one graphic widen a single area, which keeps the overlap tests few
        // for long text. The joined area may cover gaps between the quads; that can cost a shared
        // batch but never the drawing order.
        if (lastOwners_[index] == owner && !batch.areas.empty())
            batch.areas.back() = Union(batch.areas.back(), bounds);
        else
            batch.areas.push_back(bounds);
        lastOwners_[index] = owner;
        return batch;
    };
    const auto overlaps = [&](const DrawBatch& batch) {
        return std::any_of(batch.areas.begin(), batch.areas.end(), [&](Rect area) { return area.Overlaps(bounds); });
    };
    for (std::size_t i = batches.size(), looked = 0; i-- > 0 && looked < BatchLookBack; ++looked) {
        // A match is taken even where it overlaps the quad, since the quad is added at its end and
        // so drawn on top.
        if (batches[i].texture == texture && batches[i].clip == clip) return take(i);
        // An older batch would draw the quad beneath this one, so the search stops and a new batch
        // is opened.
        if (overlaps(batches[i])) break;
    }
    DrawBatch& batch = batches.emplace_back();
    batch.texture = texture;
    batch.clip = clip;
    // Added before the batch is taken, as that reads the owner at the same index.
    lastOwners_.push_back(nullptr);
    return take(batches.size() - 1);
}

void CanvasDrawer::WarnOnce(std::int32_t instanceId, const GameObject& go, const std::string& what) {
    // Warned objects are remembered across frames, so a graphic warns once even if it later lacks
    // something else.
    if (!warned_.insert(instanceId).second) return;
    std::string path = go.name();
    for (const GameObject* up = go.parent(); up; up = up->parent())
        path = up->name() + "/" + path;
    Debug::LogWarning("'" + path + "' is drawn as a placeholder: " + what);
}

} // namespace Engine
