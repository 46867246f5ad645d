#pragma once
// The content roots a package's remote files are fetched from, in the order they are tried. A file's
// address is a root, "/", its name. Attempt n at a file goes to root n modulo their count, so every retry
// moves on to the next root and comes round again; a fetch without retries of its own tries each root once.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace PackSys {

class KX_API ContentRoots {
public:
    ContentRoots() = default;
    // Empty roots and repeats are dropped, the order kept.
    explicit ContentRoots(const std::vector<std::string>& roots);

    const std::vector<std::string>& List() const { return roots_; }
    size_t Count() const { return roots_.size(); }
    bool Empty() const { return roots_.empty(); }

    // The address of `fileName` for `attempt` (from 0). Empty when there is no root.
    std::string Address(const std::string& fileName, size_t attempt) const;

private:
    std::vector<std::string> roots_;
};

} // namespace PackSys
