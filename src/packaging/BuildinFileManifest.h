#pragma once
// Build side: the names of the files shipped with the app for one package. The build tooling fills it
// and writes it beside them as the built-in catalog.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/base/Export.h"

class KX_API BuildinFileManifest {
public:
    std::vector<std::string> BuildinFiles;
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(BuildinFileManifest, BuildinFiles)
