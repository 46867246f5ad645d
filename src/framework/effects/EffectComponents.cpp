/*
 * Makes the effect components loadable from scene files. Register ties a type name to each
 * component class and, where a scene may set something, lists the members or accessors that take
 * the values. Colour and curve channels are records in JSON, so SceneValue is specialised for
 * them: each specialisation keeps a table from field name to reader, and ReadRecord walks the JSON
 * through that table. SceneEnumNames supplies the texts that stand for the curve types.
 */
#include "framework/effects/EffectComponents.h"

#include <functional>
#include <map>
#include <mutex>
#include <span>

#include "framework/effects/AutoShowAndHide.h"
#include "framework/effects/CameraShaker.h"
#include "framework/effects/DontDestroyOnLoad.h"
#include "framework/effects/EffectAnimation.h"
#include "framework/effects/FPS.h"
#include "framework/effects/FrameAnimtion.h"
#include "framework/effects/ShaderFrameAnimation.h"
#include "framework/effects/UIAnimation.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/scenefile/SceneFields.h"
#include "platform/engine/scenefile/SceneFile.h"

namespace Engine {

namespace {

// A channel record is an object of its authored fields; unknown members are mistakes.
template <class Record>
using MemberReaders =
    std::map<std::string, std::function<void(Record&, const nlohmann::json&, const SceneReader&)>>;

// The value type V is deduced from the member pointer, so the parser follows the declared type of
// the member: changing that type in the record picks another SceneValue with no edit to the
// tables.
template <class Record, class V> auto Member(V Record::*member) {
    return [member](Record& record, const nlohmann::json& value, const SceneReader& reader) {
        record.*member = SceneValue<V>::Read(value, reader);
    };
}

// Walks the keys in the JSON, not the table, so an absent field is no error and keeps what the
// declaration of `record` gave it. Both checks rely on SceneValueError not returning, since the
// lookup result is dereferenced straight after.
template <class Record>
Record ReadRecord(const nlohmann::json& value, const SceneReader& reader,
                  const MemberReaders<Record>& members) {
    if (!value.is_object()) SceneValueError(reader, "expected an object with the channel's fields");
    Record record;
    for (const auto& [key, field] : value.items()) {
        const auto it = members.find(key);
        if (it == members.end()) SceneValueError(reader, "unknown channel field '" + key + "'");
        // For {"time": 2, "loop": true} this runs two readers, and the other members stay
        // untouched.
        it->second(record, field, reader);
    }
    return record;
}

} // namespace

// The texts are part of the scene format, so renaming one breaks files that use it. The list is
// built on the first call and handed out by reference for the rest of the run.
template <> struct SceneEnumNames<KX::CurveType> {
    static const std::vector<std::pair<std::string, KX::CurveType>>& Get() {
        using C = KX::CurveType;
        static const std::vector<std::pair<std::string, C>> names{
            {"Dissolve", C::Dissolve},           {"UVOffsetX", C::UVOffsetX},
            {"UVOffsetY", C::UVOffsetY},         {"MASKUVOffsetX", C::MASKUVOffsetX},
            {"MASKUVOffsetY", C::MASKUVOffsetY}, {"ALPHA", C::ALPHA},
            {"PositionX", C::PositionX},         {"PositionY", C::PositionY},
            {"PositionZ", C::PositionZ},         {"PositionXYZ", C::PositionXYZ},
            {"ScaleXYZ", C::ScaleXYZ},           {"RotationX", C::RotationX},
            {"RotationY", C::RotationY},         {"RotationZ", C::RotationZ},
            {"RotationXYZ", C::RotationXYZ}};
        return names;
    }
};

// A specialisation has to be declared before the first use that would instantiate the general
// template, so this one and the next must stay above Register.
template <> struct SceneValue<KX::ColorAnimation> {
    static KX::ColorAnimation Read(const nlohmann::json& value, const SceneReader& reader) {
        using R = KX::ColorAnimation;
        static const MemberReaders<R> members{{"propertyName", Member(&R::propertyName)},
                                              {"startColor", Member(&R::startColor)},
                                              {"endColor", Member(&R::endColor)},
                                              {"time", Member(&R::time)},
                                              {"curve", Member(&R::curve)},
                                              {"loop", Member(&R::loop)},
                                              {"enable", Member(&R::enable)}};
        return ReadRecord(value, reader, members);
    }
};

// The keys follow the member names letter by letter: a scene must write "vaule", as "value" would
// be rejected as an unknown field.
template <> struct SceneValue<KX::CurveAnimation> {
    static KX::CurveAnimation Read(const nlohmann::json& value, const SceneReader& reader) {
        using R = KX::CurveAnimation;
        static const MemberReaders<R> members{
            {"curveType", Member(&R::curveType)}, {"time", Member(&R::time)}, {"vaule", Member(&R::vaule)},
            {"curve", Member(&R::curve)},         {"loop", Member(&R::loop)}, {"enable", Member(&R::enable)}};
        return ReadRecord(value, reader, members);
    }
};

} // namespace Engine

namespace KX {

void EffectComponents::Register() {
    static std::once_flag once;
    // Concurrent callers wait until the first has finished. If the registration throws, the flag
    // stays unset and the next call starts again from the top.
    std::call_once(once, [] {
        using Engine::ComponentRegistry;
        using Engine::SceneFieldTable;
        Engine::SceneFile::RegisterEngineTypes();

        // The name is written once for the registry and once for the field table; the two must be
        // changed together.
        ComponentRegistry::Register<EffectAnimation>("EffectAnimation");
        SceneFieldTable<EffectAnimation>("EffectAnimation")
            .Field("colorCurves", &EffectAnimation::colorCurves)
            .Field("valueCurves", &EffectAnimation::valueCurves);
        ComponentRegistry::Register<AutoShowAndHide>("AutoShowAndHide");
        SceneFieldTable<AutoShowAndHide>("AutoShowAndHide")
            .Field("delay", &AutoShowAndHide::delay)
            .Field("lifeTime", &AutoShowAndHide::lifeTime);

        // Just the settings are listed; the running index and clock are reset by OnEnable.
        ComponentRegistry::Register<ShaderFrameAnimation>("ShaderFrameAnimation");
        SceneFieldTable<ShaderFrameAnimation>("ShaderFrameAnimation")
            .Field("duration", &ShaderFrameAnimation::duration)
            .Field("row", &ShaderFrameAnimation::row)
            .Field("col", &ShaderFrameAnimation::col)
            .Field("loop", &ShaderFrameAnimation::loop)
            .Field("speed", &ShaderFrameAnimation::speed);
        // `playing` has no entry, and an authored value would be lost anyway because OnEnable sets
        // it to true.
        ComponentRegistry::Register<FrameAnimtion>("FrameAnimtion");
        SceneFieldTable<FrameAnimtion>("FrameAnimtion")
            .Field("sprites", &FrameAnimtion::sprites)
            .Field("loop", &FrameAnimtion::loop)
            .Field("fps", &FrameAnimtion::fps);
        ComponentRegistry::Register<UIAnimation>("UIAnimation");
        // These settings are private in UIAnimation, so they go through getter and setter pairs
        // instead of member pointers.
        SceneFieldTable<UIAnimation>("UIAnimation")
            .Property("Duration", &UIAnimation::Duration, &UIAnimation::SetDuration)
            .Property("Loop", &UIAnimation::Loop, &UIAnimation::SetLoop)
            .Property("Playing", &UIAnimation::Playing, &UIAnimation::SetPlaying);
        // Frames have a setter but no getter, so they get a reader of their own. SetFrames
        // appends, so reading this field twice into one component would hold the frames twice.
        Engine::SceneFields::Register(
            "UIAnimation", "frames",
            [](Engine::Component& component, const nlohmann::json& value, const Engine::SceneReader& reader) {
                // SetFrames takes a span, which owns nothing, so the vector must outlive the call;
                // the sprite pointers are copied inside it.
                const auto frames =
                    Engine::SceneValue<std::vector<std::shared_ptr<Engine::Sprite>>>::Read(value, reader);
                // The cast is unchecked and holds because this reader is registered under the
                // "UIAnimation" name.
                static_cast<UIAnimation&>(component).SetFrames(frames);
            });

        // No fields are registered here for these three; the measuring period of FPS, for one,
        // stays at its default.
        ComponentRegistry::Register<CameraShaker>("CameraShaker");
        ComponentRegistry::Register<FPS>("FPS");
        ComponentRegistry::Register<DontDestroyOnLoad>("DontDestroyOnLoad");
    });
}

} // namespace KX
