#pragma once
#include <array>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

namespace KX {

class KX_API StringExtention {
public:
    // The Chinese digits for 0 to 9.
    static constexpr std::array<std::string_view, 10> ChineseArr{"零", "一", "二", "三", "四",
                                                                 "五", "六", "七", "八", "九"};

    // Spells a text of at most 16 decimal digits digit by digit ("2023" -> "二零二三"). More characters
    // raise "字符串太长"; a non-digit raises a range error.
    static std::string ToChinese(std::string_view inputNum);
};

} // namespace KX
