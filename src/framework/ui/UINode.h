#pragma once
// A plain named node: a panel, a dialog or a group that code shows and hides.
#include "framework/ui/UIControl.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API UINode : public UIControl {
public:
    void Init() override {}
};

} // namespace KX
