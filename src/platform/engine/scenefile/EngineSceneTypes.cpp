/*
 * Teaches the scene-file reader the engine's built-in component types. The first half pairs enum
 * values with text names; the second registers component types and the fields that can be set on
 * them. An entry's type name selects a type in ComponentRegistry and a field table in SceneFields,
 * and a table may continue in that of a named base. Because Property takes a getter as well as a
 * setter, the same list also supplies the copies made for clones.
 */
#include <mutex>

#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/SpriteRenderer.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scenefile/SceneFields.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/text/FontAsset.h"
#include "platform/engine/text/InputField.h"
#include "platform/engine/text/SpriteAsset.h"
#include "platform/engine/text/Text.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Slider.h"

namespace Engine {

// Pairs RenderMode values with their text names. A specialization has to be declared before the
// first use that would instantiate it, so this one and those below stay above RegisterEngineTypes,
// whose tables name these enum types. A new enum value needs a pair here too, or the table has no
// name for it.
template <> struct SceneEnumNames<RenderMode> {
    static const std::vector<std::pair<std::string, RenderMode>>& Get() {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid; threads that arrive meanwhile wait for the construction.
        static const std::vector<std::pair<std::string, RenderMode>> names{
            {"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
            {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
            {"WorldSpace", RenderMode::WorldSpace}};
        return names;
    }
};
template <> struct SceneEnumNames<CanvasScaler::ScaleMode> {
    static const std::vector<std::pair<std::string, CanvasScaler::ScaleMode>>& Get() {
        using M = CanvasScaler::ScaleMode;
        static const std::vector<std::pair<std::string, M>> names{
            {"ConstantPixelSize", M::ConstantPixelSize},
            {"ScaleWithScreenSize", M::ScaleWithScreenSize},
            {"ConstantPhysicalSize", M::ConstantPhysicalSize}};
        return names;
    }
};
template <> struct SceneEnumNames<CanvasScaler::ScreenMatchMode> {
    static const std::vector<std::pair<std::string, CanvasScaler::ScreenMatchMode>>& Get() {
        using M = CanvasScaler::ScreenMatchMode;
        static const std::vector<std::pair<std::string, M>> names{
            {"MatchWidthOrHeight", M::MatchWidthOrHeight}, {"Expand", M::Expand}, {"Shrink", M::Shrink}};
        return names;
    }
};
// Serves the "type" field of an Image. That one sits inside "fields", unlike the entry's own
// "type", which names the component.
template <> struct SceneEnumNames<Image::Type> {
    static const std::vector<std::pair<std::string, Image::Type>>& Get() {
        static const std::vector<std::pair<std::string, Image::Type>> names{{"Simple", Image::Type::Simple},
                                                                            {"Sliced", Image::Type::Sliced},
                                                                            {"Tiled", Image::Type::Tiled},
                                                                            {"Filled", Image::Type::Filled}};
        return names;
    }
};
template <> struct SceneEnumNames<Image::FillMethod> {
    static const std::vector<std::pair<std::string, Image::FillMethod>>& Get() {
        static const std::vector<std::pair<std::string, Image::FillMethod>> names{
            {"Horizontal", Image::FillMethod::Horizontal}, {"Vertical", Image::FillMethod::Vertical}};
        return names;
    }
};
template <> struct SceneEnumNames<Slider::Direction> {
    static const std::vector<std::pair<std::string, Slider::Direction>>& Get() {
        using D = Slider::Direction;
        static const std::vector<std::pair<std::string, D>> names{{"LeftToRight", D::LeftToRight},
                                                                  {"RightToLeft", D::RightToLeft},
                                                                  {"BottomToTop", D::BottomToTop},
                                                                  {"TopToBottom", D::TopToBottom}};
        return names;
    }
};
template <> struct SceneEnumNames<ScrollRect::MovementType> {
    static const std::vector<std::pair<std::string, ScrollRect::MovementType>>& Get() {
        using M = ScrollRect::MovementType;
        static const std::vector<std::pair<std::string, M>> names{
            {"Unrestricted", M::Unrestricted}, {"Elastic", M::Elastic}, {"Clamped", M::Clamped}};
        return names;
    }
};
// Nine names for three rows by three columns. The middle row and middle column go unsaid: "Top" is
// top centre, "Left" is the left of the middle row, and "Center" is the middle of both.
template <> struct SceneEnumNames<TextAlignment> {
    static const std::vector<std::pair<std::string, TextAlignment>>& Get() {
        using A = TextAlignment;
        static const std::vector<std::pair<std::string, A>> names{
            {"TopLeft", A::TopLeft},        {"Top", A::Top},
            {"TopRight", A::TopRight},      {"Left", A::Left},
            {"Center", A::Center},          {"Right", A::Right},
            {"BottomLeft", A::BottomLeft},  {"Bottom", A::Bottom},
            {"BottomRight", A::BottomRight}};
        return names;
    }
};
template <> struct SceneEnumNames<InputField::ContentType> {
    static const std::vector<std::pair<std::string, InputField::ContentType>>& Get() {
        using C = InputField::ContentType;
        static const std::vector<std::pair<std::string, C>> names{{"Standard", C::Standard},
                                                                  {"Autocorrected", C::Autocorrected},
                                                                  {"IntegerNumber", C::IntegerNumber},
                                                                  {"DecimalNumber", C::DecimalNumber},
                                                                  {"Alphanumeric", C::Alphanumeric},
                                                                  {"Name", C::Name},
                                                                  {"EmailAddress", C::EmailAddress},
                                                                  {"Password", C::Password},
                                                                  {"Pin", C::Pin},
                                                                  {"Custom", C::Custom}};
        return names;
    }
};

// Makes the engine's types known to scene files and clones. SceneFile::Load calls this first, so
// its callers need no setup step of their own, and a repeated call costs little more than a check
// of the flag.
void SceneFile::RegisterEngineTypes() {
    static std::once_flag once;
    // Runs the body once, with other threads waiting until it is done. If the body throws, the
    // flag stays unset and the next call starts again from the top. Without the flag, each load
    // would pass the same copy functions to ComponentFields::AddCopy again.
    std::call_once(once, [] {
        // The two strings must match: the reader checks an entry's type with
        // ComponentRegistry::Has and then gives that same text to SceneFields::Find. With a
        // different table name the component could be added, but its fields would end in "unknown
        // field".
        ComponentRegistry::Register<Camera>("Camera");
        // The table object is a temporary that lives to the end of this statement. Its calls hand
        // their functions to SceneFields and ComponentFields as they run, so the object need not
        // be kept.
        SceneFieldTable<Camera>("Camera")
            .Property("orthographic", &Camera::orthographic, &Camera::SetOrthographic)
            .Property("orthographicSize", &Camera::orthographicSize, &Camera::SetOrthographicSize)
            .Property("fieldOfView", &Camera::fieldOfView, &Camera::SetFieldOfView)
            .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::SetNearClipPlane)
            .Property("farClipPlane", &Camera::farClipPlane, &Camera::SetFarClipPlane);

        ComponentRegistry::Register<Canvas>("Canvas");
        // The setter's parameter decides how the JSON is read: Property strips const and reference
        // from it and calls SceneValue for the resulting type, here RenderMode for "renderMode".
        SceneFieldTable<Canvas>("Canvas")
            .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
            .Property("worldCamera", &Canvas::worldCamera, &Canvas::SetWorldCamera)
            .Property("planeDistance", &Canvas::planeDistance, &Canvas::SetPlaneDistance)
            .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
            .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting)
            .Property("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit,
                      &Canvas::SetReferencePixelsPerUnit);

        ComponentRegistry::Register<CanvasScaler>("CanvasScaler");
        // Fields left out of a file are not touched by the reader. A file that sets only
        // "uiScaleMode" leaves "referenceResolution" as the new component had it.
        SceneFieldTable<CanvasScaler>("CanvasScaler")
            .Property("uiScaleMode", &CanvasScaler::uiScaleMode, &CanvasScaler::SetUiScaleMode)
            .Property("scaleFactor", &CanvasScaler::scaleFactor, &CanvasScaler::SetScaleFactor)
            .Property("referenceResolution", &CanvasScaler::referenceResolution,
                      &CanvasScaler::SetReferenceResolution)
            .Property("screenMatchMode", &CanvasScaler::screenMatchMode, &CanvasScaler::SetScreenMatchMode)
            .Property("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight,
                      &CanvasScaler::SetMatchWidthOrHeight)
            .Property("physicalScreenDpi", &CanvasScaler::physicalScreenDpi,
                      &CanvasScaler::SetPhysicalScreenDpi);

        ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
        SceneFieldTable<CanvasGroup>("CanvasGroup")
            .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::SetAlpha)
            .Property("interactable", &CanvasGroup::interactable, &CanvasGroup::SetInteractable)
            .Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
            .Property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups,
                      &CanvasGroup::SetIgnoreParentGroups);

        ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
        SceneFieldTable<GraphicRaycaster>("GraphicRaycaster")
            .Property("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics,
                      &GraphicRaycaster::SetIgnoreReversedGraphics);

        ComponentRegistry::Register<EventSystem>("EventSystem");
        SceneFieldTable<EventSystem>("EventSystem")
            .Property("pixelDragThreshold", &EventSystem::pixelDragThreshold,
                      &EventSystem::SetPixelDragThreshold);

        // Graphic gets a field table but no ComponentRegistry entry here; the table is there for
        // others to build on through Base. Listing "color", "raycastTarget" and "material" once
        // covers Image, RawImage, TextLabel and Text.
        SceneFieldTable<Graphic>("Graphic")
            .Property("color", &Graphic::color, &Graphic::SetColor)
            .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget)
            .Property("material", &Graphic::material, &Graphic::SetMaterial);
        // The middle link of a chain. For "color" on an Image, Find looks in Image, then
        // MaskableGraphic, then Graphic, and takes the setter from the third table. That setter
        // casts the component to Graphic, so a type may only name a base it really derives from.
        SceneFieldTable<MaskableGraphic>("MaskableGraphic")
            .Base("Graphic")
            .Property("maskable", &MaskableGraphic::maskable, &MaskableGraphic::SetMaskable);

        ComponentRegistry::Register<Image>("Image");
        // Base names are plain strings, followed when a field is looked up. A misspelt base still
        // compiles and registers, and the inherited fields then come out as unknown.
        SceneFieldTable<Image>("Image")
            .Base("MaskableGraphic")
            .Property("sprite", &Image::sprite, &Image::SetSprite)
            .Property("type", &Image::type, &Image::SetType)
            .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
            .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod)
            .Property("preserveAspect", &Image::preserveAspect, &Image::SetPreserveAspect);

        ComponentRegistry::Register<RawImage>("RawImage");
        SceneFieldTable<RawImage>("RawImage")
            .Base("MaskableGraphic")
            .Property("texture", &RawImage::texture, &RawImage::SetTexture)
            .Property("uvRect", &RawImage::uvRect, &RawImage::SetUvRect);

        ComponentRegistry::Register<Slider>("Slider");
        // "value" is written with SetValueWithoutNotify, for files and clones alike. Loading does
        // not follow the order of this list: nlohmann::json keeps object keys sorted, so
        // "maxValue" and "minValue" are set before "value", and "wholeNumbers" after it.
        SceneFieldTable<Slider>("Slider")
            .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
            .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
            .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
            .Property("value", &Slider::value, &Slider::SetValueWithoutNotify)
            .Property("direction", &Slider::direction, &Slider::SetDirection)
            .Property("interactable", &Slider::interactable, &Slider::SetInteractable)
            .Property("fillRect", &Slider::fillRect, &Slider::SetFillRect)
            .Property("handleRect", &Slider::handleRect, &Slider::SetHandleRect);

        ComponentRegistry::Register<ScrollRect>("ScrollRect");
        SceneFieldTable<ScrollRect>("ScrollRect")
            .Property("content", &ScrollRect::content, &ScrollRect::SetContent)
            .Property("viewport", &ScrollRect::viewport, &ScrollRect::SetViewport)
            .Property("horizontal", &ScrollRect::horizontal, &ScrollRect::SetHorizontal)
            .Property("vertical", &ScrollRect::vertical, &ScrollRect::SetVertical)
            .Property("movementType", &ScrollRect::movementType, &ScrollRect::SetMovementType)
            .Property("elasticity", &ScrollRect::elasticity, &ScrollRect::SetElasticity)
            .Property("inertia", &ScrollRect::inertia, &ScrollRect::SetInertia)
            .Property("decelerationRate", &ScrollRect::decelerationRate, &ScrollRect::SetDecelerationRate);

        ComponentRegistry::Register<TextLabel>("TextLabel");
        SceneFieldTable<TextLabel>("TextLabel")
            .Base("MaskableGraphic")
            .Property("text", &TextLabel::text, &TextLabel::SetText)
            .Property("font", &TextLabel::font, &TextLabel::SetFont)
            .Property("fontSize", &TextLabel::fontSize, &TextLabel::SetFontSize)
            .Property("alignment", &TextLabel::alignment, &TextLabel::SetAlignment)
            .Property("enableWordWrapping", &TextLabel::enableWordWrapping, &TextLabel::SetEnableWordWrapping)
            .Property("spriteAsset", &TextLabel::spriteAsset, &TextLabel::SetSpriteAsset);

        ComponentRegistry::Register<Text>("Text");
        // Field names shared with TextLabel do not clash, because setters are stored per type
        // name. "alignment" is listed for TextLabel alone, so on a Text entry the search through
        // MaskableGraphic and Graphic ends without a setter.
        SceneFieldTable<Text>("Text")
            .Base("MaskableGraphic")
            .Property("text", &Text::text, &Text::SetText)
            .Property("font", &Text::font, &Text::SetFont)
            .Property("fontSize", &Text::fontSize, &Text::SetFontSize);

        // Like Graphic, a base table without a registry entry here. This "enabled" belongs inside
        // "fields"; the member of the same name beside "type" is applied by the reader through
        // Behaviour::SetEnabled.
        SceneFieldTable<Renderer>("Renderer")
            .Property("enabled", &Renderer::enabled, &Renderer::SetEnabled)
            .Property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::SetSharedMaterial);
        ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
        // No fields of its own, but the base link is still needed: without it "enabled" and
        // "sharedMaterial" would not be found for a MeshRenderer.
        SceneFieldTable<MeshRenderer>("MeshRenderer").Base("Renderer");
        ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer");
        // A file without "color" leaves the renderer white, the member's initial value, and one
        // without "sprite" leaves the sprite null.
        SceneFieldTable<SpriteRenderer>("SpriteRenderer")
            .Base("Renderer")
            .Property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::SetSprite)
            .Property("color", &SpriteRenderer::color, &SpriteRenderer::SetColor);

        ComponentRegistry::Register<InputField>("InputField");
        // "text" goes through SetTextWithoutNotify. With keys in sorted order, "characterLimit"
        // and "contentType" are already set when "text" is applied, and "textComponent" follows
        // it.
        SceneFieldTable<InputField>("InputField")
            .Property("textComponent", &InputField::textComponent, &InputField::SetTextComponent)
            .Property("placeholder", &InputField::placeholder, &InputField::SetPlaceholder)
            .Property("contentType", &InputField::contentType, &InputField::SetContentType)
            .Property("characterLimit", &InputField::characterLimit, &InputField::SetCharacterLimit)
            .Property("text", &InputField::text, &InputField::SetTextWithoutNotify);
    });
}

} // namespace Engine
