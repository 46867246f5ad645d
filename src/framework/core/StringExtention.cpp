/*
 * Converts decimal text to Chinese numerals by table lookup, one input byte at a time.
 */
#include "framework/core/StringExtention.h"

#include "platform/base/Errors.h"
#include "platform/base/Utf8.h"

namespace KX {

std::string StringExtention::ToChinese(std::string_view inputNum) {
    if (Base::Utf8Length(inputNum) > 16) throw Base::Exception("字符串太长");
    std::string out;
    // Every entry of the digit table takes three bytes in UTF-8.
    out.reserve(inputNum.size() * 3);
    for (const char c : inputNum) {
        if (c < '0' || c > '9')
            throw Base::IndexOutOfRangeException("Index was outside the bounds of the array.");
        out += ChineseArr[static_cast<std::size_t>(c - '0')];
    }
    return out;
}

} // namespace KX
