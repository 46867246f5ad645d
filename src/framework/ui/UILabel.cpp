#include "framework/ui/UILabel.h"

#include "platform/base/Utf8.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/text/FontAsset.h"

namespace KX {

void UILabel::Init() {
    if (!lab) lab = OwnComponent<Engine::TextLabel>();
    graphic = lab.get();
}

std::string UILabel::LabelText() const {
    return lab->text();
}

void UILabel::SetLabelText(std::string value) {
    lab->SetText(std::move(value));
}

std::shared_ptr<Engine::FontAsset> UILabel::LabelFont() const {
    return lab->font();
}

void UILabel::SetLabelFont(std::shared_ptr<Engine::FontAsset> value) {
    lab->SetFont(std::move(value));
}

float UILabel::FontSize() const {
    return lab->fontSize();
}

void UILabel::SetFontSize(float value) {
    lab->SetFontSize(value);
}

bool UILabel::RaycastTarget() const {
    return lab->raycastTarget();
}

void UILabel::SetRaycastTarget(bool value) {
    lab->SetRaycastTarget(value);
}

float UILabel::PreferredWidth() const {
    return lab->preferredWidth();
}

float UILabel::PreferredHeight() const {
    return lab->preferredHeight();
}

void UILabel::SetAlignMent(Engine::TextAlignment value) {
    if (lab) lab->SetAlignment(value);
}

void UILabel::SetBmTxt(const std::string& str) {
    std::string text;
    // The loop header has no increment because ReadUtf8 moves i past one whole character. That
    // keeps a multi-byte character inside a single tag; "12" becomes "<sprite=1><sprite=2>", and
    // an empty string gives empty text.
    for (std::size_t i = 0; i < str.size();) {
        const std::size_t begin = i;
        Base::ReadUtf8(str, i);
        text += "<sprite=";
        text.append(str, begin, i - begin);
        text += ">";
    }
    lab->SetText(std::move(text));
}

} // namespace KX
