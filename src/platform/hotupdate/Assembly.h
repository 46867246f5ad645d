#pragma once
// A loaded code image: a shared library that links against libkx, loaded from its bytes (never from a
// path), whose registration entry declared its types. Images stay loaded for the rest of the process.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"
#include "platform/hotupdate/Type.h"

namespace HotUpdate {

class KX_API Assembly {
public:
    // Loads `image` under `name` with its separate debug file `symbols` (which may be empty: frames of
    // the image are then named by offset). Raises BadImageFormatException for bytes that are no shared
    // library of this machine, that the loader refuses, or that lack the registration entry.
    static std::shared_ptr<const Assembly> Load(std::string name, std::span<const uint8_t> image,
                                                std::span<const uint8_t> symbols);

    const std::string& Name() const noexcept { return name_; }
    // Raises TypeLoadException naming the type and the image.
    const Type& GetType(std::string_view fullName) const;
    const std::vector<std::unique_ptr<Type>>& Types() const noexcept { return types_; }

    // Every code image loaded in this process, in load order.
    static std::vector<std::shared_ptr<const Assembly>> Loaded();

    ~Assembly();
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

private:
    struct Image;
    class Registry;
    explicit Assembly(std::string name);

    std::string name_;
    std::unique_ptr<Image> image_;
    std::vector<std::unique_ptr<Type>> types_;
};

} // namespace HotUpdate
