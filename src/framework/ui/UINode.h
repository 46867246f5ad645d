#pragma once
// A plain named node: a panel, a dialog or a group that code shows and hides.
#include "framework/ui/UIControl.h"

namespace KX {

class UINode : public UIControl {
public:
    void Init() override {}
};

} // namespace KX
