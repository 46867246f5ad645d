#pragma once
// The rich-text input field: an editable text shown through a text label, with a placeholder shown
// while the text is empty. Clicking it (or selecting it) starts editing; typed text is checked against
// the content type and the character limit; editing ends when it loses the selection, reporting the
// final text to `onEndEdit`. Every change of the text is reported to `onValueChanged`.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/UIBehaviour.h"
#include "platform/engine/ui/UIEvent.h"

namespace Engine {

class Graphic;
class TextLabel;

class KX_API InputField : public UIBehaviour,
                   public IPointerClickHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class ContentType {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9,
    };

    const std::string& text() const noexcept { return text_; }
    // Keeps what the content type allows, up to the character limit; tells `onValueChanged` on a change.
    void SetText(std::string_view value) { Assign(value, true); }
    void SetTextWithoutNotify(std::string_view value) { Assign(value, false); }

    ContentType contentType() const noexcept { return contentType_; }
    void SetContentType(ContentType value);
    // In UTF-16 units; 0 means no limit.
    std::int32_t characterLimit() const noexcept { return characterLimit_; }
    void SetCharacterLimit(std::int32_t value);

    TextLabel* textComponent() const;
    void SetTextComponent(TextLabel* value);
    Graphic* placeholder() const;
    void SetPlaceholder(Graphic* value);

    bool isFocused() const noexcept { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    // Typing while focused: appends what the content type allows; a backspace removes one character.
    void ProcessText(std::string_view typed);
    void Backspace();

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSelect(PointerEventData& eventData) override;
    void OnDeselect(PointerEventData& eventData) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Assign(std::string_view value, bool notify);
    // `value` cut to what the content type and the limit allow, appended after `kept`.
    std::string Validated(std::string kept, std::string_view value) const;
    void UpdateLabel();

    std::string text_;
    ContentType contentType_ = ContentType::Standard;
    std::int32_t characterLimit_ = 0;
    Ref<TextLabel> textComponent_;
    Ref<Graphic> placeholder_;
    bool focused_ = false;
};

} // namespace Engine
