/*
 * Draws a frame's DrawList through an SDL renderer, either into a window or into a memory surface
 * whose pixels can be read back. Draw walks the batches in order, sets each clip and fetches the
 * texture through a cache of uploaded copies. A hardware renderer gets each batch as triangles in
 * one call. A software renderer gets upright one-colour quads as fills or copies, while the
 * remaining triangles gather in pending_ and are flushed before the next rectangle so that the
 * painting order holds. Call Draw before Present or ReadPixels.
 */
#include "platform/engine/render/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/log/Debug.h"
#include "platform/engine/render/Texture2D.h"

namespace Engine {

namespace {

// DrawTriangles hands the vertices to SDL by a plain cast, so a change to either layout has to
// stop the build here.
static_assert(sizeof(DrawVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DrawVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DrawVertex, u) == offsetof(SDL_Vertex, tex_coord));

// Bytes in memory red, green, blue, alpha, as Texture2D holds them.
constexpr Uint32 RgbaFormat = SDL_PIXELFORMAT_ABGR8888;

// A hundredth of a pixel is no slant; texture coordinates must match closer than a texel of the atlas.
bool SamePlace(float a, float b) {
    return std::fabs(a - b) < 1e-2f;
}
// On a texture 4096 texels wide one texel is about 0.00024, so this tolerance still tells
// neighbouring texels apart.
bool SameCoordinate(float a, float b) {
    return std::fabs(a - b) < 1e-5f;
}

// The four corners of the quad at `first` when it is an upright rectangle of one colour, else null.
const DrawVertex* UprightRectangle(const DrawBatch& batch, std::size_t first) {
    const int* index = &batch.indices[first];
    // Only the pattern base, base+1, base+2, base+2, base+3, base counts as a quad, for example 4,
    // 5, 6, 6, 7, 4. The bounds are tested before any vertex is read. The caller guarantees that
    // six indices exist from `first`.
    const int base = index[0];
    if (index[1] != base + 1 || index[2] != base + 2 || index[3] != base + 2 || index[4] != base + 3 ||
        index[5] != base || base < 0 || static_cast<std::size_t>(base) + 4 > batch.vertices.size())
        return nullptr;
    // Corners as the drawer makes them: bottom-left, top-left, top-right, bottom-right of the rectangle.
    const DrawVertex* v = &batch.vertices[static_cast<std::size_t>(base)];
    if (!SamePlace(v[0].x, v[1].x) || !SamePlace(v[2].x, v[3].x) || !SamePlace(v[1].y, v[2].y) ||
        !SamePlace(v[0].y, v[3].y) || !SameCoordinate(v[0].u, v[1].u) || !SameCoordinate(v[2].u, v[3].u) ||
        !SameCoordinate(v[1].v, v[2].v) || !SameCoordinate(v[0].v, v[3].v))
        return nullptr;
    // A fill or a copy takes a single colour, so a gradient across the corners has to stay
    // triangles.
    for (int k = 1; k < 4; ++k)
        if (v[k].r != v[0].r || v[k].g != v[0].g || v[k].b != v[0].b || v[k].a != v[0].a) return nullptr;
    return v;
}

// Edges rounded to whole pixels, so neighbouring rectangles neither overlap nor leave a gap.
SDL_Rect PixelRectangle(const DrawVertex* v) {
    // The size comes from the rounded edges, not from a rounded width: edges 10.4 and 20.6 give
    // left 10 and width 11, and a neighbour starting at 20.6 begins at pixel 21, right where this
    // one ends. Min and max make mirrored quads come out with positive sizes.
    const auto edge = [](float value) { return static_cast<int>(std::lround(value)); };
    const int left = edge(std::min(v[0].x, v[2].x));
    const int top = edge(std::min(v[0].y, v[1].y));
    return {left, top, edge(std::max(v[0].x, v[2].x)) - left, edge(std::max(v[0].y, v[1].y)) - top};
}

} // namespace

// Draws into a surface in memory with SDL's software renderer. The backend takes ownership of
// both; if either cannot be made, the result is null and nothing is left allocated.
std::unique_ptr<SdlBackend> SdlBackend::Headless(std::int32_t width, std::int32_t height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return std::unique_ptr<SdlBackend>(new SdlBackend(renderer, surface));
}

// Tries a renderer that waits for the display's refresh, then a software one; null when both fail.
// The window stays the caller's, as the destructor destroys only the renderer.
std::unique_ptr<SdlBackend> SdlBackend::ForWindow(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return nullptr;
    return std::unique_ptr<SdlBackend>(new SdlBackend(renderer, nullptr));
}

SdlBackend::SdlBackend(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    // The renderer itself is asked which kind it is, and the answer picks the path in Draw. A
    // failed query counts as not software, which leads to the triangle path.
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Textures go before their renderer, and the renderer before the surface it draws into.
SdlBackend::~SdlBackend() {
    for (auto& [key, held] : textures_)
        SDL_DestroyTexture(held.texture);
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::int32_t SdlBackend::width() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

std::int32_t SdlBackend::height() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

// Does nothing for a window, whose output size is read from the renderer, or when the size is
// unchanged. The new surface and renderer are complete before the old ones are released, so a
// failure leaves the old pair in use.
void SdlBackend::Resize(std::int32_t width, std::int32_t height) {
    if (!surface_ || (surface_->w == width && surface_->h == height)) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        if (surface) SDL_FreeSurface(surface);
        Debug::LogWarning(std::string("The drawing surface cannot take the new size: ") + SDL_GetError());
        return;
    }
    // Textures belong to their renderer.
    for (auto& [key, held] : textures_)
        SDL_DestroyTexture(held.texture);
    // With the cache empty, TextureFor uploads each texture again for the new renderer when it is
    // next drawn.
    textures_.clear();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    renderer_ = renderer;
    surface_ = surface;
    // Blending is a state of the renderer, so the new one needs it set as the constructor did.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    software_ = true;
}

// Returns the uploaded copy of a texture, making it on first use. Entries are keyed by address but
// hold only a weak reference, so the cache does not keep a Texture2D alive. Null, for no texture
// or a failed upload, makes the batch draw in its vertex colours alone.
SDL_Texture* SdlBackend::TextureFor(const std::shared_ptr<const Texture2D>& texture) {
    if (!texture) return nullptr;
    auto it = textures_.find(texture.get());
    // The address may be that of a texture gone since.
    if (it != textures_.end() && it->second.source.lock() == texture) return it->second.texture;
    if (it != textures_.end()) {
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
    }
    SDL_Texture* made =
        SDL_CreateTexture(renderer_, RgbaFormat, SDL_TEXTUREACCESS_STATIC, texture->width(), texture->height());
    if (!made) {
        Debug::LogWarning(std::string("A texture could not be made: ") + SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(made, nullptr, texture->pixels().data(), texture->width() * 4);
    SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
    // Pictures shown larger or smaller than they are stay smooth.
    SDL_SetTextureScaleMode(made, SDL_ScaleModeLinear);
    textures_.emplace(texture.get(), Held{texture, made});
    return made;
}

// Uploads a changed part of a texture again. One that is not in the cache needs nothing, since
// TextureFor uploads all its pixels when it is first drawn. The area is in texels and has to lie
// inside the texture, because the source address is computed straight from it.
void SdlBackend::Refresh(const Texture2D& texture, Rect area) {
    const auto it = textures_.find(&texture);
    if (it == textures_.end()) return;
    // Rounds outwards so that partly covered texels are included: from 2.3 to 5.1 gives x 2 and
    // width 4.
    SDL_Rect part{static_cast<int>(std::floor(area.xMin())), static_cast<int>(std::floor(area.yMin())), 0, 0};
    part.w = static_cast<int>(std::ceil(area.xMax())) - part.x;
    part.h = static_cast<int>(std::ceil(area.yMax())) - part.y;
    if (part.w <= 0 || part.h <= 0) return;
    const std::uint8_t* first =
        texture.pixels().data() + (static_cast<std::size_t>(part.y) * static_cast<std::size_t>(texture.width()) +
                                   static_cast<std::size_t>(part.x)) * 4;
    // The row length is that of the whole texture, since the part's rows lie that far apart in its
    // pixels.
    SDL_UpdateTexture(it->second.texture, &part, first, texture.width() * 4);
}

void SdlBackend::Draw(const DrawList& list) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderClear(renderer_);
    for (const DrawBatch& batch : list.batches) {
        if (batch.clip) {
            const SDL_Rect clip{static_cast<int>(std::lround(batch.clip->x)), static_cast<int>(std::lround(batch.clip->y)),
                                static_cast<int>(std::lround(batch.clip->width)),
                                static_cast<int>(std::lround(batch.clip->height))};
            // A clip that rounds to no pixels, such as a width of 0.4, hides the whole batch.
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(renderer_, &clip);
        } else {
            SDL_RenderSetClipRect(renderer_, nullptr);
        }
        SDL_Texture* texture = TextureFor(batch.texture);
        if (!software_) {
            DrawTriangles(batch, texture, batch.indices.data(), batch.indices.size());
            continue;
        }
        pending_.clear();
        for (std::size_t i = 0; i < batch.indices.size();) {
            // UprightRectangle reads six indices, hence the check. When a quad is refused, only
            // one triangle moves to pending_, and the search goes on from the next one.
            if (i + 6 <= batch.indices.size() && DrawRectangle(batch, texture, i)) {
                i += 6;
                continue;
            }
            const std::size_t end = std::min(i + 3, batch.indices.size());
            pending_.insert(pending_.end(), batch.indices.begin() + static_cast<std::ptrdiff_t>(i),
                            batch.indices.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
        DrawTriangles(batch, texture, pending_.data(), pending_.size());
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Runs the commands SDL may have queued, so a surface holds the finished picture even though
    // Present does nothing for it.
    SDL_RenderFlush(renderer_);
    DropUnused();
}

void SdlBackend::DrawTriangles(const DrawBatch& batch, SDL_Texture* texture, const int* indices, std::size_t count) {
    if (count == 0) return;
    SDL_RenderGeometry(renderer_, texture, reinterpret_cast<const SDL_Vertex*>(batch.vertices.data()),
                       static_cast<int>(batch.vertices.size()), indices, static_cast<int>(count));
}

// True means the quad is dealt with, including one that rounds to no pixels; false leaves it to
// the caller to draw as triangles.
bool SdlBackend::DrawRectangle(const DrawBatch& batch, SDL_Texture* texture, std::size_t first) {
    const DrawVertex* v = UprightRectangle(batch, first);
    if (!v) return false;
    const SDL_Rect target = PixelRectangle(v);
    if (target.w <= 0 || target.h <= 0) return true;
    const auto& source = batch.texture;
    if (!texture || !source || (SameCoordinate(v[1].u, v[2].u) && SameCoordinate(v[1].v, v[0].v))) {
        FillRectangle(batch, texture, v, target);
        return true;
    }
    return CopyRectangle(batch, texture, v, target);
}

// One texel (or none) stretched: a plain fill with its colour.
void SdlBackend::FillRectangle(const DrawBatch& batch, SDL_Texture* texture, const DrawVertex* v,
                               const SDL_Rect& target) {
    const auto& source = batch.texture;
    std::uint8_t texel[4] = {255, 255, 255, 255};
    if (texture && source) {
        const float u0 = v[1].u, t0 = v[1].v;
        // The clamp keeps a coordinate of 1.0 inside: on a width of 64 it gives 64, which becomes
        // 63.
        const int x = std::clamp(static_cast<int>(u0 * static_cast<float>(source->width())), 0, source->width() - 1);
        const int y = std::clamp(static_cast<int>(t0 * static_cast<float>(source->height())), 0, source->height() - 1);
        std::copy_n(&source->pixels()[(static_cast<std::size_t>(y) * static_cast<std::size_t>(source->width()) +
                                       static_cast<std::size_t>(x)) * 4],
                    4, texel);
    }
    // Multiplies vertex colour and texel as fractions of 255, rounding down: 200 with 128 gives
    // 100.
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(v[0].r * texel[0] / 255),
                           static_cast<Uint8>(v[0].g * texel[1] / 255), static_cast<Uint8>(v[0].b * texel[2] / 255),
                           static_cast<Uint8>(v[0].a * texel[3] / 255));
    FlushPending(batch, texture);
    SDL_RenderFillRect(renderer_, &target);
}

// The rectangle of the texture blitted, mirrored where the quad or its texture coordinates are; false when
// that rectangle is under a pixel.
bool SdlBackend::CopyRectangle(const DrawBatch& batch, SDL_Texture* texture, const DrawVertex* v,
                               const SDL_Rect& target) {
    const auto& source = batch.texture;
    const bool mirroredX = v[2].x < v[0].x;
    const bool mirroredY = v[0].y < v[1].y;
    float u0 = v[1].u, u1 = v[2].u, t0 = v[1].v, t1 = v[0].v;
    // Two mirrorings cancel out, so a flip is needed only when exactly one of quad and coordinates
    // runs backwards. An unmirrored quad with u from 0.75 to 0.25 flips; after the swap, on a
    // width of 64, it copies 32 texels from x 16.
    const bool flipX = (u0 > u1) != mirroredX;
    const bool flipY = (t0 > t1) != mirroredY;
    if (u0 > u1) std::swap(u0, u1);
    if (t0 > t1) std::swap(t0, t1);
    const auto w = static_cast<float>(source->width());
    const auto h = static_cast<float>(source->height());
    const SDL_Rect from{static_cast<int>(std::lround(u0 * w)), static_cast<int>(std::lround(t0 * h)),
                        static_cast<int>(std::lround((u1 - u0) * w)), static_cast<int>(std::lround((t1 - t0) * h))};
    // Refused before anything is flushed or drawn, so the caller can still add the triangles to
    // pending_ in their proper place.
    if (from.w <= 0 || from.h <= 0) return false;
    FlushPending(batch, texture);
    SDL_SetTextureColorMod(texture, v[0].r, v[0].g, v[0].b);
    SDL_SetTextureAlphaMod(texture, v[0].a);
    const int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
    if (flip)
        SDL_RenderCopyEx(renderer_, texture, &from, &target, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    else
        SDL_RenderCopy(renderer_, texture, &from, &target);
    // The tint belongs to the cached texture rather than to one copy, so it is put back to white.
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    return true;
}

// Called just before a rectangle is drawn, so that earlier triangles end up beneath it. The
// indices refer to this batch's vertices, which is why Draw empties pending_ at the start of each
// batch.
void SdlBackend::FlushPending(const DrawBatch& batch, SDL_Texture* texture) {
    DrawTriangles(batch, texture, pending_.data(), pending_.size());
    pending_.clear();
}

void SdlBackend::DropUnused() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.source.expired()) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlBackend::Present() {
    if (!surface_) SDL_RenderPresent(renderer_);
}

// Returns RGBA rows from the top. For a window, read before Present, as SDL does not keep the
// drawn picture dependable after it. A failed read is only logged, and the result still has its
// full size.
std::vector<std::uint8_t> SdlBackend::ReadPixels() const {
    const int w = width();
    const int h = height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, RgbaFormat, pixels.data(), w * 4) != 0)
        Debug::LogWarning(std::string("The drawn picture could not be read: ") + SDL_GetError());
    // Every fourth byte is alpha; setting it to 255 makes the picture opaque whatever blending
    // left there.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

} // namespace Engine
