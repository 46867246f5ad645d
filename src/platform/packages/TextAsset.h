#pragma once
// An asset read as bytes, which is how every asset of a bundle is stored.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace PackSys {

class KX_API TextAsset {
public:
    TextAsset(std::string name, std::vector<uint8_t> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}

    const std::string& name() const { return name_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::string name_;
    std::vector<uint8_t> bytes_;
};

} // namespace PackSys
