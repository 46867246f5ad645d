#pragma once
// Small named values kept across runs, in "PlayerPrefs.json" in the app's persistent-data folder.
//
// Every change is written through at once, and the file is replaced atomically (a temporary file is
// written, flushed to the disk and renamed over it), so a kill at any moment leaves either the old or the
// new file. A write that fails is logged as a warning and tried again on the next change or Save. A file
// that cannot be read is a clean start, with a warning. A key holds one kind of value; reading it as
// another kind gives the default. Any thread may use it.
#include <cstdint>
#include <string>

#include "platform/base/Export.h"

namespace Engine {

class KX_API PlayerPrefs {
public:
    static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
    static void SetInt(const std::string& key, int32_t value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetFloat(const std::string& key, float value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    // Writes what a failed write left unsaved; otherwise there is nothing to do.
    static void Save();
};

} // namespace Engine
