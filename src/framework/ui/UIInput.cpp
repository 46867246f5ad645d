#include "framework/ui/UIInput.h"

#include "platform/engine/core/GameObject.h"

namespace KX {

void UIInput::Init() {
    if (!inputFiled) inputFiled = OwnComponent<Engine::InputField>();
    placeHolderText = dynamic_cast<Engine::TextLabel*>(inputFiled->placeholder());
}

void UIInput::Release() {
    // Clears the field's own events, so listeners added to them directly, without going through
    // this control, are dropped as well.
    inputFiled->onEndEdit.RemoveAllListeners();
    inputFiled->onValueChanged.RemoveAllListeners();
}

Engine::InputField::ContentType UIInput::InputType() const {
    return inputFiled->contentType();
}

void UIInput::SetInputType(Engine::InputField::ContentType value) {
    inputFiled->SetContentType(value);
}

std::string UIInput::InputText() const {
    return inputFiled->text();
}

void UIInput::SetInputText(const std::string& value) {
    inputFiled->SetText(value);
}

std::string UIInput::PlaceText() const {
    return placeHolderText->text();
}

void UIInput::SetPlaceText(std::string value) {
    placeHolderText->SetText(std::move(value));
}

void UIInput::AddOnEndEdit(const TextListener& onEndEdit) {
    inputFiled->onEndEdit.RemoveListener(onEndEdit);
    inputFiled->onEndEdit.AddListener(onEndEdit);
}

void UIInput::RemoveEndEdit(const TextListener& onEndEdit) {
    inputFiled->onEndEdit.RemoveListener(onEndEdit);
}

void UIInput::AddOnValueChanged(const TextListener& onValueChanged) {
    inputFiled->onValueChanged.RemoveListener(onValueChanged);
    inputFiled->onValueChanged.AddListener(onValueChanged);
}

void UIInput::RemoveOnValueChanged(const TextListener& onValueChanged) {
    inputFiled->onValueChanged.RemoveListener(onValueChanged);
}

} // namespace KX
