#pragma once
// Reports clicks on the links of a rich text: the link's index, id and visible text.
#include <cstdint>
#include <string>

#include "platform/base/Delegate.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/EventHandlers.h"

class KX_API LinkOpener : public Engine::Behaviour, public Engine::IPointerClickHandler {
public:
    using LinkClick =
        Base::Delegate<void(std::int32_t linkIndex, const std::string& linkId, const std::string& linkText)>;

    // The text whose links are watched; set in the scene, or taken from the own object.
    Engine::Ref<Engine::TextLabel> textpro;

    // Replaces the listener; makes the text take pointer hits.
    void AddOnLinkListener(const LinkClick& click);

    void OnPointerClick(Engine::PointerEventData& eventData) override;

private:
    LinkClick onClick;
};
