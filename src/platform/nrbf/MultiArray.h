#pragma once
// An array of any rank and bounds built from a payload, for members such as int[,].
#include <cstdint>
#include <vector>

namespace Nrbf {

template <class T> struct MultiArray {
    std::vector<std::int32_t> lengths;
    std::vector<std::int32_t> lowerBounds; // one per dimension, 0 unless the payload gives others
    std::vector<T> values;                 // row-major
};

} // namespace Nrbf
