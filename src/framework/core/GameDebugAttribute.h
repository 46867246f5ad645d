#pragma once
// Inspector classes are listed in a registration table per code module, each with the class of object
// it inspects, in place of scanning the module's types.
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "framework/core/FrameInterfaces.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API GameDebugAttribute {
public:
    std::type_index debugType;
};

class KX_API DebugModule {
public:
    struct Entry {
        GameDebugAttribute attribute;
        std::function<std::unique_ptr<IDebug>()> create;
    };

    template <class Inspector, class Inspected> DebugModule& Add() {
        entries.push_back(
            {GameDebugAttribute{typeid(Inspected)}, [] { return std::make_unique<Inspector>(); }});
        return *this;
    }

    std::vector<Entry> entries;
};

} // namespace KX
