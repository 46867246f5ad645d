// What the canvas drawer puts on screen: order, batching, textures held once, placeholders.
#include <set>

#include <gtest/gtest.h>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/screen/CanvasDrawer.h"
#include "support/RenderAssets.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "platform/engine/render/SdlBackend.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/text/FontAsset.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "support/UITestScene.h"
#include "support/EngineFixture.h"

namespace {

using namespace Engine;
using RenderTest::Rgba;

// Each test gets a fresh fixture: a headless 1920x1080 renderer with the shared render assets
// added, and Resources cleared again when the test ends, so what one test loads or removes does
// not carry over. The destructor body runs before the members go, so Resources is cleared while
// the renderer still exists.
class DrawerTest : public KXTest::EngineFixture {
protected:
    DrawerTest() : renderer(ScreenRenderer::Headless(1920, 1080)) { RenderTest::AddAssets(); }
    ~DrawerTest() override { Resources::Clear(); }

    // Steps the engine before drawing, then reads the pixels of that same frame. The call also
    // refreshes lastFrame() and the backend's texture count, which is why some tests call it and
    // drop the picture.
    RenderTest::Picture Draw() {
        Step();
        renderer->DrawFrame();
        return {renderer->width(), renderer->height(), renderer->Pixels()};
    }
    static Image* Solid(GameObject* canvas, const char* name, Rect area, Color color) {
        auto* image = UITest::MakeRect(name, canvas, area.x, area.y, area.width, area.height)->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
    static Image* Sprited(GameObject* canvas, const char* name, Rect area, const char* sprite) {
        auto* image = Solid(canvas, name, area, Color::white());
        image->SetSprite(Resources::Load<Sprite>(sprite));
        return image;
    }

    std::unique_ptr<ScreenRenderer> renderer;
};

// Allows a difference of 2 per colour channel: 253 passes for 255, 252 does not. Alpha is not
// compared, so the fourth number of an expected colour has no effect.
bool Near(Rgba got, Rgba want) {
    return std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2;
}

// The front canvas is made first on purpose: if hierarchy order alone decided, the later back
// canvas would cover it. Only its sorting order of 5 can put red on top.
TEST_F(DrawerTest, CanvasesBySortOrderThenHierarchy) {
    auto* front = UITest::MakeCanvas("Front");
    front->GetComponent<Canvas>()->SetSortingOrder(5);
    Solid(front, "Red", Rect(100, 100, 200, 200), Color::red());
    auto* back = UITest::MakeCanvas("Back");
    Solid(back, "Green", Rect(100, 100, 200, 200), Color::green());
    Solid(back, "Blue", Rect(250, 250, 200, 200), Color::blue());
    // A nested canvas that sorts on its own is drawn above its root's later siblings.
    auto* nested = UITest::MakeRect("Nested", back, 0, 0, 1920, 1080);
    nested->AddComponent<Canvas>()->SetOverrideSorting(true);
    nested->GetComponent<Canvas>()->SetSortingOrder(9);
    Solid(nested, "White", Rect(280, 280, 40, 40), Color::white());

    const auto picture = Draw();
    EXPECT_TRUE(Near(picture.At(150, 150), {255, 0, 0, 255}));    // front canvas over the back one
    // This point lies in red (100 to 300) and in blue (250 to 450), but just short of white, which
    // starts at 280.
    EXPECT_TRUE(Near(picture.At(275, 275), {255, 0, 0, 255}));    // over blue too
    EXPECT_TRUE(Near(picture.At(350, 350), {0, 0, 255, 255}));    // blue, later sibling, over green
    EXPECT_TRUE(Near(picture.At(300, 300), {255, 255, 255, 255})); // sorting order 9 over everything
}

TEST_F(DrawerTest, FilledAndAspectKeepingImages) {
    struct Case {
        const char* name;
        std::function<void(Image&)> set;
        Rect drawn;
    };
    // The image covers 100 to 300 both ways. A quarter fill leaves 0.25 * 200 = 50 units of width,
    // a half fill 0.5 * 200 = 100 of height, both from the low edge. Keeping a 2:1 aspect gives
    // 200x100; the 100 units left over are split by the pivot, so y starts at 100 + 0.5 * 100 =
    // 150.
    const Case cases[] = {
        {"horizontal fill", [](Image& i) { i.SetType(Image::Type::Filled); i.SetFillAmount(0.25f); }, Rect(100, 100, 50, 200)},
        {"vertical fill", [](Image& i) { i.SetType(Image::Type::Filled); i.SetFillMethod(Image::FillMethod::Vertical); i.SetFillAmount(0.5f); }, Rect(100, 100, 200, 100)},
        // The logo is twice as wide as high: centred in the square by the centre pivot.
        {"preserve aspect", [](Image& i) { i.SetPreserveAspect(true); }, Rect(100, 150, 200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* canvas = UITest::MakeCanvas();
        auto* go = UITest::MakeRect("Logo", canvas, 0, 0, 200, 200);
        auto* rect = static_cast<RectTransform*>(go->transform());
        rect->SetPivot({0.5f, 0.5f});
        // With the pivot in the middle, position (200, 200) puts the 200x200 rect at 100 to 300 on
        // both axes, clear of the edges of the searched area.
        rect->SetAnchoredPosition({200, 200});
        auto* image = go->AddComponent<Image>();
        image->SetSprite(Resources::Load<Sprite>("render/logo"));
        c.set(*image);
        const auto picture = Draw();
        // Searches an area larger than the image, so anything drawn outside the expected rect
        // would widen the bounds and fail the exact comparison.
        const auto shown = picture.Bounds(Rect(0, 0, 600, 600), [](Rgba p) { return p.r > 100; });
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, c.drawn);
        // Without this the canvas would still be there in the next case, and its logo would be
        // drawn into that picture as well.
        Object::Destroy(canvas);
        Step();
    }
}

// Runs the same canvas through both projections. The red square has to come out at pixels 100 to
// 300 each time, as the same numbers would on an overlay canvas.
TEST_F(DrawerTest, CameraCanvasLandsWhereAnOverlayWould) {
    for (const bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        auto* eye = GameObject::Create("Camera");
        eye->transform()->SetPosition({0, 0, -10});
        auto* camera = eye->AddComponent<Camera>();
        camera->SetOrthographic(!perspective);
        auto* canvas = UITest::MakeCanvas();
        canvas->GetComponent<Canvas>()->SetRenderMode(RenderMode::ScreenSpaceCamera);
        canvas->GetComponent<Canvas>()->SetWorldCamera(camera);
        Solid(canvas, "Red", Rect(100, 100, 200, 200), Color::red());
        const auto picture = Draw();
        const auto red = picture.Bounds(Rect(0, 0, 1920, 1080), [](Rgba p) { return p.r > 200 && p.g < 50; });
        ASSERT_TRUE(red.has_value());
        // One pixel of slack on each edge, since the corners pass through the camera's projection
        // before they reach the screen.
        EXPECT_NEAR(red->xMin(), 100, 1);
        EXPECT_NEAR(red->yMin(), 100, 1);
        EXPECT_NEAR(red->xMax(), 300, 1);
        EXPECT_NEAR(red->yMax(), 300, 1);
        Object::Destroy(canvas);
        Object::Destroy(eye);
        Step();
    }
}

// Apart, the second logo at x 900 touches nothing drawn before it and joins the first logo's
// batch: logos, box, 2 calls. Overlapping, it lies inside the box (100 to 300) and must come after
// it: logo, box, logo, 3 calls.
TEST_F(DrawerTest, DrawCallsFollowTexturesAndClipsNotGraphics) {
    struct Case {
        const char* name;
        Rect third;
        std::size_t drawCalls;
    };
    // Solid quads sample the atlas; the logo is a texture of its own. A logo quad may join the first
    // logo batch only when it does not overlap what was drawn in between.
    for (const Case& c : {Case{"apart", Rect(900, 100, 100, 100), 2}, Case{"overlapping", Rect(150, 150, 100, 100), 3}}) {
        SCOPED_TRACE(c.name);
        auto* canvas = UITest::MakeCanvas();
        Sprited(canvas, "Logo1", Rect(0, 0, 200, 150), "render/logo");
        Solid(canvas, "Box", Rect(100, 100, 200, 200), Color::green());
        Sprited(canvas, "Logo2", c.third, "render/logo");
        const auto picture = Draw();
        EXPECT_EQ(renderer->lastFrame().drawCalls(), c.drawCalls);
        // In the overlapping case this is (200, 225), inside the box: green here would mean the
        // second logo was merged into the first batch and then covered.
        EXPECT_TRUE(Near(picture.At(static_cast<int>(c.third.x) + 50, static_cast<int>(c.third.y) + 75),
                         {250, 210, 40, 255}))
            << "the second logo is on top";
        Object::Destroy(canvas);
        Step();
    }
}

TEST_F(DrawerTest, LoadingScreenTakesOneDrawCallPerTextureAndClip) {
    SceneFile::LoadFile(std::filesystem::path(KX_SOURCE_DIR) / "tests/fixtures/scenes/render/LoadingLike.json");
    Draw();
    const auto& batches = renderer->lastFrame().batches;
    std::set<const Texture2D*> textures;
    std::size_t clipChanges = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        textures.insert(batches[i].texture.get());
        if (i > 0 && batches[i].clip != batches[i - 1].clip) ++clipChanges;
    }
    // A batch has to be paid for by a new texture or a change of clip. Textures A, B, A under one
    // clip make 3 batches against a limit of 2, so going back to an earlier texture without need
    // fails.
    EXPECT_LE(batches.size(), textures.size() + clipChanges);
}

TEST_F(DrawerTest, TexturesAreUploadedOnceAndLetGoWithTheirOwners) {
    auto* canvas = UITest::MakeCanvas();
    auto* logo = Sprited(canvas, "Logo", Rect(0, 0, 200, 100), "render/logo");
    Sprited(canvas, "Spinner", Rect(300, 0, 64, 64), "render/spinner");
    Sprited(canvas, "Bar", Rect(400, 0, 64, 64), "render/bar");
    Draw();
    // The logo, and the sheet both other sprites come from.
    EXPECT_EQ(renderer->backend().textureCount(), 2u);
    // Drawing the unchanged scene again must not add textures: the count stays at 2.
    Draw();
    EXPECT_EQ(renderer->backend().textureCount(), 2u);
    // The logo is held in two places, by the image on this object and by the Resources entry. Both
    // have to go before the next draw can drop its texture, leaving just the sheet.
    Object::Destroy(logo->gameObject());
    Resources::Remove("render/logo");
    Draw();
    EXPECT_EQ(renderer->backend().textureCount(), 1u);
}

TEST_F(DrawerTest, MissingTextureOrFontShowsPlaceholderAndWarnsOnce) {
    struct Case {
        const char* name;
        std::function<void(GameObject*)> make;
        const char* warning;
    };
    // Each maker fills the same 200x100 'Thing' rect. The scene's Spinner is anchored from 0 to 1
    // on both axes, so it stretches over its parent and one search area serves all the cases.
    const Case cases[] = {
        {"sprite without texture",
         [](GameObject* go) { go->AddComponent<Image>()->SetSprite(Sprite::Create(nullptr, Rect(0, 0, 64, 64))); },
         "'Canvas/Thing' is drawn as a placeholder: its sprite has no texture"},
        {"scene naming a sprite the app lacks",
         [](GameObject* go) {
             SceneFile::LoadText(R"({"objects": [{"name": "Spinner",
                 "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1]},
                 "components": [{"type": "Image", "fields": {"sprite": "ui/not_shipped"}}]}]})",
                                 go->transform());
         },
         "'Canvas/Thing/Spinner' is drawn as a placeholder: its sprite 'ui/not_shipped' has no texture"},
        {"font without glyphs",
         [](GameObject* go) {
             auto* label = go->AddComponent<TextLabel>();
             label->SetFont(FontAsset::Fallback());
             label->SetFontSize(60);
             label->SetText("加载");
         },
         "Font 'Fallback' has no glyphs to draw; text is shown as placeholders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count below expects exactly one warning, so those of the case before must be gone.
        log().Clear();
        auto* canvas = UITest::MakeCanvas();
        c.make(UITest::MakeRect("Thing", canvas, 100, 100, 200, 100));
        // The first of two frames; its picture is not needed. A warning given on every frame would
        // be logged twice and fail the count.
        Draw();
        const auto picture = Draw();
        // Magenta marks the placeholder: red and blue high, green low.
        const auto magenta = picture.Bounds(Rect(100, 100, 200, 100), [](Rgba p) { return p.r > 200 && p.g < 50 && p.b > 200; });
        EXPECT_TRUE(magenta.has_value());
        const auto warnings = log().Messages(LogType::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], c.warning);
        Object::Destroy(canvas);
        Step();
    }
}

} // namespace
