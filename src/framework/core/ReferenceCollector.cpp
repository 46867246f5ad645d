#include "framework/core/ReferenceCollector.h"

#include "platform/base/Utf16.h"

namespace KX {

int ReferenceCollectorDataComparer::Compare(const ReferenceCollectorData& x,
                                            const ReferenceCollectorData& y) const {
    // UTF-8 byte order is code point order, which puts characters past U+FFFF after U+E000..U+FFFF;
    // UTF-16 units put them before.
    const int order = Base::ToUtf16(x.key).compare(Base::ToUtf16(y.key));
    return (order > 0) - (order < 0);
}

void ReferenceCollector::OnAfterDeserialize() {
    dict.clear();
    for (const auto& entry : data)
        dict.try_emplace(entry.key, entry.gameObject);
}

Engine::Object* ReferenceCollector::GetObject(std::string_view key) const {
    const auto it = dict.find(std::string(key));
    return it == dict.end() ? nullptr : it->second.get();
}

} // namespace KX
