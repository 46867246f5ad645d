/*
 * Connects the UI controls to the scene file format. The specialisations in the Engine namespace
 * turn JSON into colour blocks and list settings and give the scene spelling of three enums;
 * Register then enters the component classes under their scene names and declares which of their
 * members a scene can fill. The specialisations stand ahead of Register because C++ needs an
 * explicit specialisation declared before the first use that would instantiate it. Register has to
 * run before scene data naming these components is read.
 */
#include "framework/ui/UIComponents.h"

#include "platform/engine/core/GameObject.h"

#include <mutex>

#include "framework/ui/CanvasMathSize.h"
#include "framework/ui/CheckBoxGroup.h"
#include "framework/ui/DragItem.h"
#include "framework/ui/DropItem.h"
#include "framework/ui/DynamicJoystick.h"
#include "framework/ui/EmptyCast.h"
#include "framework/ui/FixedJoystick.h"
#include "framework/ui/FloatingJoystick.h"
#include "framework/ui/Gray.h"
#include "framework/ui/LinkOpener.h"
#include "framework/ui/UIButton.h"
#include "framework/ui/UICheckBox.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIImage.h"
#include "framework/ui/UIInput.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UIListview.h"
#include "framework/ui/UINode.h"
#include "framework/ui/UIProgress.h"
#include "framework/ui/UIRawImage.h"
#include "framework/ui/UISlider.h"
#include "framework/ui/VariableJoystick.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/scenefile/SceneFields.h"
#include "platform/engine/scenefile/SceneFile.h"

namespace Engine {

// A colour block is an object of its three fields; scene data of older versions spells two of them
// "PressedColor" and "FadeDuration".
template <> struct SceneValue<KX::UIColorBlock> {
    // Starts from the default block, so a key that is absent keeps its default:
    // {"colorMultiplier": 2} gives the 200/255 grey, multiplier 2 and a 0.2 second fade.
    static KX::UIColorBlock Read(const nlohmann::json& value, const SceneReader& reader) {
        if (!value.is_object()) SceneValueError(reader, "expected an object with the colour block's fields");
        KX::UIColorBlock block = KX::UIColorBlock::defaultColor();
        // The JSON library keeps object keys sorted, and capitals sort before small letters. If
        // both spellings of a field are present, "PressedColor" is read first and "pressedColor"
        // then overwrites it.
        for (const auto& [key, field] : value.items()) {
            if (key == "pressedColor" || key == "PressedColor")
                block.pressedColor = SceneValue<Color>::Read(field, reader);
            else if (key == "colorMultiplier")
                block.colorMultiplier = SceneValue<float>::Read(field, reader);
            else if (key == "fadeDuration" || key == "FadeDuration")
                block.fadeDuration = SceneValue<float>::Read(field, reader);
            else
                SceneValueError(reader, "unknown colour block field '" + key + "'");
        }
        return block;
    }
};

// The strings are the spellings used in scene data, so changing one changes which scenes can be
// read, while renaming the C++ enumerator alone does not. The table is built on the first call and
// lives until the program ends, so the returned reference stays valid.
template <> struct SceneEnumNames<KX::ListviewArrangement> {
    static const std::vector<std::pair<std::string, KX::ListviewArrangement>>& Get() {
        static const std::vector<std::pair<std::string, KX::ListviewArrangement>> names{
            {"Horizontal", KX::ListviewArrangement::Horizontal},
            {"Vertical", KX::ListviewArrangement::Vertical}};
        return names;
    }
};

// Names for the joystick's axisOptions field. A new enumerator needs a row here before scene data
// can refer to it by name.
template <> struct SceneEnumNames<KX::AxisOptions> {
    static const std::vector<std::pair<std::string, KX::AxisOptions>>& Get() {
        static const std::vector<std::pair<std::string, KX::AxisOptions>> names{
            {"Both", KX::AxisOptions::Both},
            {"Horizontal", KX::AxisOptions::Horizontal},
            {"Vertical", KX::AxisOptions::Vertical}};
        return names;
    }
};

// Names for VariableJoystick's joystickType field, the one field registered below that is declared
// for this enum.
template <> struct SceneEnumNames<KX::JoystickType> {
    static const std::vector<std::pair<std::string, KX::JoystickType>>& Get() {
        static const std::vector<std::pair<std::string, KX::JoystickType>> names{
            {"Fixed", KX::JoystickType::Fixed},
            {"Floating", KX::JoystickType::Floating},
            {"Dynamic", KX::JoystickType::Dynamic}};
        return names;
    }
};

// List settings are an object of their two fields; a missing one keeps its default.
template <> struct SceneValue<KX::ListviewInfo> {
    // An empty object is accepted and gives a default-constructed ListviewInfo. The two keys are
    // independent, so {"spacingSize": ...} alone leaves the arrangement at its default. Any other
    // key is reported with its name, which makes a misspelt key visible.
    static KX::ListviewInfo Read(const nlohmann::json& value, const SceneReader& reader) {
        if (!value.is_object()) SceneValueError(reader, "expected an object with the list settings' fields");
        KX::ListviewInfo info;
        for (const auto& [key, field] : value.items()) {
            if (key == "arrangement")
                info.arrangement = SceneValue<KX::ListviewArrangement>::Read(field, reader);
            else if (key == "spacingSize")
                info.spacingSize = SceneValue<Vector2>::Read(field, reader);
            else
                SceneValueError(reader, "unknown list settings field '" + key + "'");
        }
        return info;
    }
};

} // namespace Engine

namespace KX {

// Can be called repeatedly and from several threads: call_once runs the body a single time, and
// callers that arrive meanwhile wait until it has finished. If the body throws, the flag stays
// unset and the next call starts again from the top.
void UIComponents::Register() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Engine::ComponentRegistry;
        using Engine::SceneFieldTable;
        // Comes before the tables below because one of them names "MaskableGraphic" as its base, a
        // type that nothing in this function declares.
        Engine::SceneFile::RegisterEngineTypes();

        // A component registered without a SceneFieldTable, as these four are, can be named in a
        // scene but has no fields declared here. To make a member of such a class settable from a
        // scene, add a table for it.
        ComponentRegistry::Register<UIContainer>("UIContainer");
        ComponentRegistry::Register<Gray>("Gray");
        ComponentRegistry::Register<UINode>("UINode");
        ComponentRegistry::Register<CanvasMathSize>("CanvasMathSize");

        ComponentRegistry::Register<UILabel>("UILabel");
        // The "lab" entry may be left out of a scene: UILabel::Init then looks for the text label
        // on the control's own object. The same holds for "image" of UIImage and "inputFiled" of
        // UIInput.
        SceneFieldTable<UILabel>("UILabel").Field("lab", &UILabel::lab);
        ComponentRegistry::Register<UIImage>("UIImage");
        SceneFieldTable<UIImage>("UIImage")
            .Field("image", &UIImage::image)
            .Field("spriteAddress", &UIImage::spriteAddress);
        ComponentRegistry::Register<UIRawImage>("UIRawImage");
        SceneFieldTable<UIRawImage>("UIRawImage").Field("rawImage", &UIRawImage::rawImage);
        ComponentRegistry::Register<UIProgress>("UIProgress");
        ComponentRegistry::Register<UIInput>("UIInput");
        // The string is the key looked for in scene data and the member pointer is where the value
        // goes. The two are independent, so the member can be renamed freely, but the key has to
        // keep this exact spelling to match existing scenes.
        SceneFieldTable<UIInput>("UIInput").Field("inputFiled", &UIInput::inputFiled);
        ComponentRegistry::Register<UISlider>("UISlider");
        SceneFieldTable<UISlider>("UISlider").Field("maxNum", &UISlider::maxNum);
        ComponentRegistry::Register<LinkOpener>("LinkOpener");
        SceneFieldTable<LinkOpener>("LinkOpener").Field("textpro", &LinkOpener::textpro);
        ComponentRegistry::Register<EmptyCast>("EmptyCast");
        // Declares no fields of its own and refers to its base by name, so the string has to match
        // the name under which the base's table is known.
        SceneFieldTable<EmptyCast>("EmptyCast").Base("MaskableGraphic");

        ComponentRegistry::Register<UIListview>("UIListview");
        // The whole settings object is one field, read by the ListviewInfo specialisation above.
        SceneFieldTable<UIListview>("UIListview").Field("listviewInfo", &UIListview::listviewInfo);

        ComponentRegistry::Register<DragItem>("DragItem");
        ComponentRegistry::Register<DropItem>("DropItem");

        // Joystick gets a field table but no component registration, so it serves only as the
        // shared base of the four joystick classes below, which refer to it by name. A field
        // common to them is added here once instead of in four tables.
        SceneFieldTable<Joystick>("Joystick")
            .Field("handleRange", &Joystick::handleRange)
            .Field("deadZone", &Joystick::deadZone)
            .Field("axisOptions", &Joystick::axisOptions)
            .Field("snapX", &Joystick::snapX)
            .Field("snapY", &Joystick::snapY)
            .Field("background", &Joystick::background)
            .Field("handle", &Joystick::handle)
            .Field("verticalAngle", &Joystick::verticalAngle)
            .Field("effectRange", &Joystick::effectRange);
        ComponentRegistry::Register<FixedJoystick>("FixedJoystick");
        SceneFieldTable<FixedJoystick>("FixedJoystick").Base("Joystick");
        ComponentRegistry::Register<FloatingJoystick>("FloatingJoystick");
        SceneFieldTable<FloatingJoystick>("FloatingJoystick").Base("Joystick");
        ComponentRegistry::Register<DynamicJoystick>("DynamicJoystick");
        // The moveThreshold field appears in this table and in VariableJoystick's because each
        // table binds a member through its own class; the shared Joystick table does not have it.
        SceneFieldTable<DynamicJoystick>("DynamicJoystick")
            .Base("Joystick")
            .Field("moveThreshold", &DynamicJoystick::moveThreshold);
        ComponentRegistry::Register<VariableJoystick>("VariableJoystick");
        SceneFieldTable<VariableJoystick>("VariableJoystick")
            .Base("Joystick")
            .Field("moveThreshold", &VariableJoystick::moveThreshold)
            .Field("joystickType", &VariableJoystick::joystickType);

        ComponentRegistry::Register<UIButton>("UIButton");
        // The colorBlock field is an object in the scene and goes through the UIColorBlock
        // specialisation above, so a button may give only some of its colour settings.
        SceneFieldTable<UIButton>("UIButton")
            .Field("imgBg", &UIButton::imgBg)
            .Field("labText", &UIButton::labText)
            .Field("soundID", &UIButton::soundID)
            .Field("clickInterval", &UIButton::clickInterval)
            .Field("interactable", &UIButton::interactable)
            .Field("colorBlock", &UIButton::colorBlock)
            .Field("downSprite", &UIButton::downSprite)
            .Field("spriteAddress", &UIButton::spriteAddress)
            .Field("interval", &UIButton::interval);

        ComponentRegistry::Register<UICheckBox>("UICheckBox");
        SceneFieldTable<UICheckBox>("UICheckBox")
            .Field("soundID", &UICheckBox::soundID)
            .Field("isOn", &UICheckBox::isOn)
            .Field("group", &UICheckBox::group)
            .Field("background", &UICheckBox::background)
            .Field("select", &UICheckBox::select)
            .Field("offGraphic", &UICheckBox::offGraphic);
        ComponentRegistry::Register<CheckBoxGroup>("CheckBoxGroup");
        // The key repeats the member's spelling, and scene data has to use the same one.
        SceneFieldTable<CheckBoxGroup>("CheckBoxGroup").Field("alowSwitchOff", &CheckBoxGroup::alowSwitchOff);
    });
}

} // namespace KX
