/*
 * Creates directories through the non-throwing filesystem calls and turns their error codes into
 * exceptions.
 */
#include "framework/core/PathTool.h"

#include <filesystem>
#include <system_error>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"

namespace KX {

void PathTool::CreateDir(const std::string& path) {
    if (path.empty()) throw Base::ArgumentException("The path is empty.");
    std::error_code error;
    // An error here just counts as no directory; the creation below overwrites the code and
    // decides the outcome.
    if (std::filesystem::is_directory(path, error)) return;
    std::filesystem::create_directories(path, error);
    if (error)
        throw Base::IOException(
            Base::Format("Could not create the directory {0}: {1}", path, error.message()));
}

void PathTool::CreateDirWithFilePath(const std::string& filePath) {
    // For "a/b/c.txt" the directory is "a/b".
    const auto slash = filePath.rfind('/');
    if (slash == std::string::npos) return;
    if (slash + 1 == filePath.size())
        throw Base::ArgumentException(Base::Format("The file path names no file: {0}", filePath));
    const std::string directory = filePath.substr(0, slash);
    // Empty for a file directly under the root, such as "/c.txt", where nothing needs creating.
    if (!directory.empty()) CreateDir(directory);
}

} // namespace KX
