#pragma once
// Marks a field with the name of the control `UIContainer::BindControl` puts into it.
#include <string>

#include "platform/base/Export.h"

struct KX_API UINameAttribute {
    explicit UINameAttribute(std::string controlName) : name(std::move(controlName)) {}

    std::string name;
};
