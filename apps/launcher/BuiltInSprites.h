#pragma once
// The app's built-in sprites, which the launcher's scenes name: every PNG under a folder, registered by
// its path below the folder without the extension (ui/loading_circle.png is "ui/loading_circle").
#include <filesystem>
#include <string>

// False, with the reason, when a picture cannot be read.
bool LoadBuiltInSprites(const std::filesystem::path& folder, std::string& error);
