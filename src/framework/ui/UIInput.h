#pragma once
// A text input field of the rich-text package, with its placeholder text.
#include <string>

#include "framework/ui/UIControl.h"
#include "platform/base/Delegate.h"
#include "platform/base/Export.h"
#include "platform/engine/text/InputField.h"
#include "platform/engine/text/TextLabel.h"

namespace KX {

class KX_API UIInput : public UIControl {
public:
    using TextListener = Base::Delegate<void(const std::string&)>;

    // Set in the scene, or found on the control's own object by `Init`.
    Engine::Ref<Engine::InputField> inputFiled;
    // The field's placeholder when that is a rich-text label, else none.
    Engine::Ref<Engine::TextLabel> placeHolderText;

    void Init() override;
    // Drops every listener added to the end-of-edit and value-changed events.
    void Release() override;

    Engine::InputField::ContentType InputType() const;
    void SetInputType(Engine::InputField::ContentType value);
    std::string InputText() const;
    void SetInputText(const std::string& value);
    std::string PlaceText() const;
    void SetPlaceText(std::string value);

    // Each listener is registered once: adding it again first removes it.
    void AddOnEndEdit(const TextListener& onEndEdit);
    void RemoveEndEdit(const TextListener& onEndEdit);
    void AddOnValueChanged(const TextListener& onValueChanged);
    void RemoveOnValueChanged(const TextListener& onValueChanged);
};

} // namespace KX
