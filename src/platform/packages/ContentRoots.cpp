#include "platform/packages/ContentRoots.h"

#include <algorithm>

namespace PackSys {

ContentRoots::ContentRoots(const std::vector<std::string>& roots) {
    for (const std::string& root : roots)
        if (!root.empty() && std::find(roots_.begin(), roots_.end(), root) == roots_.end())
            roots_.push_back(root);
}

std::string ContentRoots::Address(const std::string& fileName, size_t attempt) const {
    if (roots_.empty()) return {};
    return roots_[attempt % roots_.size()] + "/" + fileName;
}

} // namespace PackSys
