#pragma once
// A text label of the rich-text package.
#include <memory>
#include <string>

#include "framework/ui/UIGraphicControl.h"
#include "platform/base/Export.h"
#include "platform/engine/text/TextLabel.h"

namespace Engine {
class FontAsset;
}

namespace KX {

class KX_API UILabel : public UIGraphicControl {
public:
    // Set in the scene, or found on the label's own object by `Init`.
    Engine::Ref<Engine::TextLabel> lab;

    void Init() override;

    std::string LabelText() const;
    void SetLabelText(std::string value);
    std::shared_ptr<Engine::FontAsset> LabelFont() const;
    void SetLabelFont(std::shared_ptr<Engine::FontAsset> value);
    float FontSize() const;
    void SetFontSize(float value);
    bool RaycastTarget() const;
    void SetRaycastTarget(bool value);
    float PreferredWidth() const;
    float PreferredHeight() const;
    void SetAlignMent(Engine::TextAlignment value);
    // Shows `str` as a row of sprite glyphs, one <sprite=c> tag per character c.
    void SetBmTxt(const std::string& str);
};

} // namespace KX
