#pragma once
// Names the frames of a crash file at the next start from the images' symbols and debug information
// (libdw): the image at the recorded path when its build id still matches, else a symbol file found by
// build id in the symbol folders (hot-update images are loaded from memory and have no path of their own).
// Built without KX_DEVICE_SYMBOLS it names nothing: every frame reads "image+0xoffset", and the report's
// frames (image, build id, offset) let the report server name them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crash/internal/CrashFile.h"

namespace CrashInternal {

class Symbolizer {
public:
    explicit Symbolizer(std::vector<std::filesystem::path> symbolFolders = {});
    ~Symbolizer();
    Symbolizer(const Symbolizer&) = delete;
    Symbolizer& operator=(const Symbolizer&) = delete;

    // "function (file:line)", "function" without line information, else "path+0xoffset". A return
    // address is looked up one byte back, inside the call that it returns from.
    std::string Describe(const CrashModule& module, std::uint64_t offset, bool returnAddress);

private:
    struct Image;
    Image* ImageOf(const CrashModule& module);
    std::unique_ptr<Image> Open(const CrashModule& module) const;

    std::vector<std::filesystem::path> symbolFolders_;
    std::map<std::string, std::unique_ptr<Image>> images_;
};

} // namespace CrashInternal
