/*
 * Keeps a field's text as UTF-8 and filters what enters it by content type and length. `Assign`
 * rebuilds the whole text through `Validated`, whereas `ProcessText` appends typed characters to
 * what was already accepted. After a change the label is refreshed first and `onValueChanged`
 * fires second, so listeners find both up to date. Typing and `Backspace` work only while
 * `focused_` is set, and losing focus goes through `DeactivateInputField`, which fires
 * `onEndEdit`.
 */
#include "platform/engine/text/InputField.h"

#include "platform/base/Utf16.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Graphic.h"

namespace Engine {

namespace {

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool IsLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Whether `c` may follow `kept` in a field of this content type.
bool Allows(InputField::ContentType type, std::string_view kept, char32_t c) {
    using Type = InputField::ContentType;
    // The check sees only the text accepted so far, so refused characters leave no trace: an
    // integer field turns "1-2" into "12", a decimal one "1.5.2" into "1.52".
    switch (type) {
    case Type::IntegerNumber:
        return IsDigit(c) || (c == U'-' && kept.empty());
    case Type::DecimalNumber:
        return IsDigit(c) || (c == U'-' && kept.empty()) ||
               (c == U'.' && kept.find('.') == std::string_view::npos);
    case Type::Pin:
        return IsDigit(c);
    case Type::Alphanumeric:
        return IsDigit(c) || IsLetter(c);
    case Type::Name:
        return c >= 0x80 || IsLetter(c) || c == U' ' || c == U'\'' || c == U'-';
    case Type::EmailAddress:
        return IsDigit(c) || IsLetter(c) ||
               std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.").find(c) != std::u32string_view::npos ||
               (c == U'@' && kept.find('@') == std::string_view::npos);
    case Type::Standard:
    case Type::Autocorrected:
    case Type::Password:
    case Type::Custom:
        return c != U'\n' && c != U'\r';
    }
    return true;
}

} // namespace

TextLabel* InputField::textComponent() const {
    return textComponent_.get();
}

void InputField::SetTextComponent(TextLabel* value) {
    textComponent_ = value;
    UpdateLabel();
}

Graphic* InputField::placeholder() const {
    return placeholder_.get();
}

void InputField::SetPlaceholder(Graphic* value) {
    placeholder_ = value;
    UpdateLabel();
}

void InputField::SetContentType(ContentType value) {
    contentType_ = value;
    // Filters the present text again, so characters the new type refuses disappear and listeners
    // hear of it.
    Assign(text_, true);
}

void InputField::SetCharacterLimit(std::int32_t value) {
    // A limit of 0 means none, and negative values are stored as 0. Lowering it cuts the present
    // text: "hello" with limit 3 becomes "hel".
    characterLimit_ = value < 0 ? 0 : value;
    Assign(text_, true);
}

std::string InputField::Validated(std::string kept, std::string_view value) const {
    for (std::size_t i = 0; i < value.size();) {
        const Base::Utf8Char decoded = Base::DecodeUtf8(value, i);
        const std::string_view character =
            decoded.valid ? value.substr(i, decoded.length) : std::string_view("\xEF\xBF\xBD");
        i += decoded.length;
        if (!Allows(contentType_, kept, decoded.codePoint)) continue;
        // Length counts UTF-16 units, so an emoji beyond U+FFFF takes two: with "ab" kept and a
        // limit of 3 it no longer fits. Stopping here, rather than skipping, keeps a shorter later
        // character from slipping in.
        if (characterLimit_ > 0 && Base::Utf16Length(kept) + Base::Utf16Length(character) >
                                       static_cast<std::size_t>(characterLimit_))
            break;
        kept += character;
    }
    return kept;
}

void InputField::Assign(std::string_view value, bool notify) {
    // `value` may view `text_` itself, as in `SetContentType`, so the result is built in full
    // before `text_` is replaced.
    std::string next = Validated({}, value);
    if (next == text_) {
        // Even with equal text the label can be out of date, for example when the type has just
        // become `Password`.
        UpdateLabel();
        return;
    }
    text_ = std::move(next);
    UpdateLabel();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::ProcessText(std::string_view typed) {
    if (!focused_) return;
    std::string next = Validated(text_, typed);
    if (next == text_) return;
    text_ = std::move(next);
    UpdateLabel();
    onValueChanged.Invoke(text_);
}

void InputField::Backspace() {
    if (!focused_ || text_.empty()) return;
    std::size_t cut = text_.size() - 1;
    // Steps back over UTF-8 continuation bytes to remove one whole code point: in "a中" (4 bytes)
    // the cut moves from 3 to 1, leaving "a".
    while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80)
        --cut;
    text_.erase(cut);
    UpdateLabel();
    onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
    if (!isActiveAndEnabled()) return;
    // Set directly, so the field also takes typing when there is no current event system.
    focused_ = true;
    if (auto* system = EventSystem::current(); system && system->currentSelectedGameObject() != gameObject())
        system->SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that disables or deactivates the field does not
    // trigger a second `onEndEdit`.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::UpdateLabel() {
    if (TextLabel* label = textComponent_.get()) {
        const bool masked = contentType_ == ContentType::Password || contentType_ == ContentType::Pin;
        // One asterisk per UTF-16 unit, the same count the character limit uses.
        label->SetText(masked ? std::string(Base::Utf16Length(text_), '*') : text_);
    }
    if (Graphic* shown = placeholder_.get(); shown && shown->gameObject())
        shown->gameObject()->SetActive(text_.empty());
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}

void InputField::OnSelect(PointerEventData&) {
    focused_ = isActiveAndEnabled();
}

void InputField::OnDeselect(PointerEventData&) {
    DeactivateInputField();
}

void InputField::OnEnable() {
    UpdateLabel();
}

void InputField::OnDisable() {
    DeactivateInputField();
}

} // namespace Engine
