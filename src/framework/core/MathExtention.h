#pragma once
#include <cstddef>
#include <random>
#include <vector>

#include "platform/base/Export.h"

namespace KX {

class KX_API MathExtention {
public:
    MathExtention() = delete;

    // A reordered copy. Each element is inserted at a random index below the current length, never at the
    // end, so the first element always ends up last; callers rely on that.
    template <class T> static std::vector<T> DisorderItems(const std::vector<T>& TList) {
        std::vector<T> result;
        result.reserve(TList.size());
        std::mt19937 random(std::random_device{}());
        for (const T& item : TList) {
            std::size_t r = 0;
            if (!result.empty()) r = std::uniform_int_distribution<std::size_t>(0, result.size() - 1)(random);
            result.insert(result.begin() + static_cast<std::ptrdiff_t>(r), item);
        }
        return result;
    }
};

} // namespace KX
