// One frame of a loading-screen-like canvas at 1920x1080 with SDL's software renderer (walking the
// canvases, batching, drawing), against the limit: filling and copying the same rectangles with bare
// SDL calls on the same kind of renderer. Counters: draw calls and distinct textures per frame.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/render/SdlBackend.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "support/RenderAssets.h"

namespace {

using namespace Engine;

struct LoadingScreen {
    LoadingScreen() {
        Runtime::Reset();
        RenderTest::AddAssets();
        renderer = ScreenRenderer::Headless(1920, 1080);
        SceneFile::LoadFile(std::filesystem::path(KX_SOURCE_DIR) / "tests/fixtures/scenes/render/LoadingLike.json");
        Runtime::Instance().Step(1.0f / 60.0f);
        renderer->DrawFrame();
    }
    ~LoadingScreen() {
        renderer.reset();
        Runtime::Reset();
        Resources::Clear();
    }
    std::unique_ptr<ScreenRenderer> renderer;
};

void BM_LoadingScreenFrame(benchmark::State& state) {
    LoadingScreen screen;
    for (auto _ : state) {
        screen.renderer->DrawFrame();
        benchmark::DoNotOptimize(screen.renderer->lastFrame().batches.data());
    }
    const auto& batches = screen.renderer->lastFrame().batches;
    std::set<const Texture2D*> textures;
    for (const auto& batch : batches)
        textures.insert(batch.texture.get());
    state.counters["draw_calls"] = static_cast<double>(batches.size());
    state.counters["textures"] = static_cast<double>(textures.size());
}
BENCHMARK(BM_LoadingScreenFrame)->Unit(benchmark::kMillisecond);

// The same frame's quads as upright rectangles: solid ones filled, textured ones copied one to one
// from a screen-sized texture, each blended, after a clear: the least this SDL can do for these pixels.
void BM_BareSdlFillAndCopy(benchmark::State& state) {
    std::vector<SDL_FRect> fills;
    std::vector<SDL_FRect> copies;
    {
        LoadingScreen screen;
        for (const auto& batch : screen.renderer->lastFrame().batches)
            for (std::size_t q = 0; q + 3 < batch.vertices.size(); q += 4) {
                float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
                for (std::size_t v = q; v < q + 4; ++v) {
                    x0 = std::min(x0, batch.vertices[v].x);
                    y0 = std::min(y0, batch.vertices[v].y);
                    x1 = std::max(x1, batch.vertices[v].x);
                    y1 = std::max(y1, batch.vertices[v].y);
                }
                const bool solid = batch.vertices[q].u == batch.vertices[q + 2].u;
                (solid ? fills : copies).push_back({x0, y0, x1 - x0, y1 - y0});
            }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 1920, 1080);
    std::vector<std::uint8_t> pixels(1920 * 1080 * 4, 200);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 1920 * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 40, 80, 160, 200);
        for (const SDL_FRect& rect : fills)
            SDL_RenderFillRectF(renderer, &rect);
        for (const SDL_FRect& rect : copies) {
            const SDL_Rect from{0, 0, static_cast<int>(rect.w), static_cast<int>(rect.h)};
            SDL_RenderCopyF(renderer, texture, &from, &rect);
        }
        SDL_RenderFlush(renderer);
        benchmark::DoNotOptimize(surface->pixels);
    }
    state.counters["rects"] = static_cast<double>(fills.size() + copies.size());
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_BareSdlFillAndCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
