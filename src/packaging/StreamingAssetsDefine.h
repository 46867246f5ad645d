#pragma once
// Build side: the folder under the app's streaming assets that holds the packages' built-in files.
#include <string>

#include "platform/base/Export.h"

class KX_API StreamingAssetsDefine {
public:
    static inline std::string RootFolderName = "pks";
};
