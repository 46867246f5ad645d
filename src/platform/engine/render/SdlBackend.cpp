#include "platform/engine/render/SdlBackend.h"

#include <SDL.h>

#include <cmath>
#include <string>

#include "platform/engine/log/Debug.h"
#include "platform/engine/render/Texture2D.h"

namespace Engine {

namespace {

static_assert(sizeof(DrawVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DrawVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DrawVertex, u) == offsetof(SDL_Vertex, tex_coord));

// Bytes in memory red, green, blue, alpha, as Texture2D holds them.
constexpr Uint32 RgbaFormat = SDL_PIXELFORMAT_ABGR8888;

} // namespace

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

std::unique_ptr<SdlBackend> SdlBackend::ForWindow(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return nullptr;
    return std::unique_ptr<SdlBackend>(new SdlBackend(renderer, nullptr));
}

SdlBackend::SdlBackend(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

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
    textures_.clear();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    renderer_ = renderer;
    surface_ = surface;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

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
    textures_.emplace(texture.get(), Held{texture, made});
    return made;
}

void SdlBackend::Refresh(const Texture2D& texture, Rect area) {
    const auto it = textures_.find(&texture);
    if (it == textures_.end()) return;
    SDL_Rect part{static_cast<int>(std::floor(area.xMin())), static_cast<int>(std::floor(area.yMin())), 0, 0};
    part.w = static_cast<int>(std::ceil(area.xMax())) - part.x;
    part.h = static_cast<int>(std::ceil(area.yMax())) - part.y;
    if (part.w <= 0 || part.h <= 0) return;
    const std::uint8_t* first =
        texture.pixels().data() + (static_cast<std::size_t>(part.y) * static_cast<std::size_t>(texture.width()) +
                                   static_cast<std::size_t>(part.x)) * 4;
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
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(renderer_, &clip);
        } else {
            SDL_RenderSetClipRect(renderer_, nullptr);
        }
        SDL_RenderGeometry(renderer_, TextureFor(batch.texture), reinterpret_cast<const SDL_Vertex*>(batch.vertices.data()),
                           static_cast<int>(batch.vertices.size()), batch.indices.data(),
                           static_cast<int>(batch.indices.size()));
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderFlush(renderer_);
    DropUnused();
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

std::vector<std::uint8_t> SdlBackend::ReadPixels() const {
    const int w = width();
    const int h = height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, RgbaFormat, pixels.data(), w * 4) != 0)
        Debug::LogWarning(std::string("The drawn picture could not be read: ") + SDL_GetError());
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

} // namespace Engine
