#pragma once
// Draws draw lists with an SDL renderer: into pixels in memory with SDL's software renderer
// (headless), or into a window. Each texture is uploaded on first use and kept while it lives; a
// texture that changes (the glyph atlas) is refreshed in the part that changed. A batch is one call
// of textured triangles; on the software renderer, which fills triangles pixel by pixel, its upright
// rectangles go through SDL's rectangle fills and blitters instead, in the same order.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/render/DrawList.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace Engine {

class Texture2D;

class KX_API SdlBackend {
public:
    // A software renderer drawing into a `width` × `height` picture in memory.
    static std::unique_ptr<SdlBackend> Headless(std::int32_t width, std::int32_t height);
    // The renderer of a window (accelerated where the system has one, else software); null on failure.
    static std::unique_ptr<SdlBackend> ForWindow(SDL_Window* window);
    ~SdlBackend();
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // The size of what is drawn, in pixels.
    std::int32_t width() const;
    std::int32_t height() const;
    // A headless picture takes the new size; a window's renderer follows its window by itself.
    void Resize(std::int32_t width, std::int32_t height);

    // Uploads `area` (pixels) of a texture drawn before again.
    void Refresh(const Texture2D& texture, Rect area);
    // Clears to black and draws the list.
    void Draw(const DrawList& list);
    // Shows what was drawn (windows only).
    void Present();
    // What was drawn: rows from the top, 8-bit RGBA.
    std::vector<std::uint8_t> ReadPixels() const;

    // The textures held on the renderer now.
    std::size_t textureCount() const noexcept { return textures_.size(); }

private:
    struct Held {
        std::weak_ptr<const Texture2D> source;
        SDL_Texture* texture = nullptr;
    };

    SdlBackend(SDL_Renderer* renderer, SDL_Surface* surface);
    SDL_Texture* TextureFor(const std::shared_ptr<const Texture2D>& texture);
    void DrawTriangles(const DrawBatch& batch, SDL_Texture* texture, const int* indices, std::size_t count);
    // Draws the quad at `first` (six indices) as a rectangle when it is one; false when it is not.
    bool DrawRectangle(const DrawBatch& batch, SDL_Texture* texture, std::size_t first);
    void FillRectangle(const DrawBatch& batch, SDL_Texture* texture, const DrawVertex* v, const SDL_Rect& target);
    bool CopyRectangle(const DrawBatch& batch, SDL_Texture* texture, const DrawVertex* v, const SDL_Rect& target);
    // Draws the triangles met before a rectangle, so the batch keeps its order.
    void FlushPending(const DrawBatch& batch, SDL_Texture* texture);
    void DropUnused();

    SDL_Renderer* renderer_;
    SDL_Surface* surface_;
    bool software_ = false;
    std::vector<int> pending_;
    std::unordered_map<const Texture2D*, Held> textures_;
};

} // namespace Engine
