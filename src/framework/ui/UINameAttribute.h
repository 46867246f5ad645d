#pragma once
// Marks a field with the name of the control `UIContainer::BindControl` puts into it.
#include <string>

struct UINameAttribute {
    explicit UINameAttribute(std::string controlName) : name(std::move(controlName)) {}

    std::string name;
};
