/*
 * Finds members by scanning names in stored order; the index found in the class metadata also
 * selects the object's value.
 */
#include "platform/nrbf/Objects.h"

namespace Nrbf {

int ClassInfo::IndexOf(std::string_view member) const {
    for (std::size_t i = 0; i < memberNames.size(); ++i)
        if (memberNames[i] == member) return static_cast<int>(i);
    return -1;
}

const Value* ClassObject::Find(std::string_view member) const {
    const int i = info_->IndexOf(member);
    return i < 0 ? nullptr : &values_[static_cast<std::size_t>(i)];
}

} // namespace Nrbf
