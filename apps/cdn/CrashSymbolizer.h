#pragma once
// Names the frames of native crash reports as they arrive, from a symbol store laid out by build id: the
// device sends each frame as image, build id and offset, and binutils' addr2line reads the stored debug
// file. A frame whose build id the store lacks keeps the device's text.
#include <filesystem>

#include "packaging/SymbolStore.h"
#include "platform/json/Value.h"

class CrashSymbolizer {
public:
    // Frames named per report at most; a device sends no more.
    static constexpr std::size_t MaximumFrames = 64;

    explicit CrashSymbolizer(std::filesystem::path store);

    // Adds "function", "file" and "line" to each frame the store can name, and writes the names into the
    // report's stack trace, one line per frame as the device wrote it.
    void Name(Json::Value& report) const;

private:
    SymbolStore store_;
};
