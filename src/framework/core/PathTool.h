#pragma once
#include <string>

#include "platform/base/Export.h"

namespace KX {

class KX_API PathTool {
public:
    PathTool() = delete;

    // Creates the directory with its missing parents, unless it exists. Failures (a file in the way, no
    // permission) raise an IO error.
    static void CreateDir(const std::string& path);
    // Creates the directory part of a '/'-separated file path; a bare file name needs none. A path ending
    // in '/' names no file and is rejected.
    static void CreateDirWithFilePath(const std::string& filePath);
};

} // namespace KX
