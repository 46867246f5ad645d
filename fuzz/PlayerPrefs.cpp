// PlayerPrefs.json as the disk may hold it: every value the store takes from it must survive the store
// writing the file and reading it back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/io/Application.h"
#include "platform/engine/io/PlayerPrefs.h"
#include "platform/engine/log/Debug.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Engine::PlayerPrefs;

struct Seen {
    bool has;
    int32_t integer;
    float real;
    std::string text;
    bool operator==(const Seen& other) const {
        const bool sameReal = real == other.real || (std::isnan(real) && std::isnan(other.real));
        return has == other.has && integer == other.integer && sameReal && text == other.text;
    }
};

// Defaults no file value can look like, so each read tells whether the key holds that kind.
constexpr int32_t NoInt = -1357924680;
const std::string NoText = "\x01no text";

Seen Look(const std::string& key) {
    return {PlayerPrefs::HasKey(key), PlayerPrefs::GetInt(key, NoInt), PlayerPrefs::GetFloat(key, NAN),
            PlayerPrefs::GetString(key, NoText)};
}

void Use(const fs::path& folder) {
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = folder.string();
    Engine::Application::Configure(settings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleEnabled(false), true);
    (void)quiet;
    static const fs::path read = KXTest::ScratchFolder() / "read";
    static const fs::path written = KXTest::ScratchFolder() / "written";
    fs::create_directories(read);
    fs::create_directories(written);

    std::vector<std::string> keys;
    const auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_object())
        for (const auto& item : document.items())
            keys.push_back(item.key());

    // The store reloads when the data folder changes.
    Use(written);
    PlayerPrefs::HasKey("");
    KXTest::WriteFileBytes(read / "PlayerPrefs.json", {data, size});
    Use(read);
    std::vector<Seen> before;
    for (const auto& key : keys)
        before.push_back(Look(key));

    // A change writes the whole file.
    const std::string marker = "\x02marker";
    PlayerPrefs::SetInt(marker, 1);
    PlayerPrefs::DeleteKey(marker);
    std::error_code error;
    fs::copy_file(read / "PlayerPrefs.json", written / "PlayerPrefs.json",
                  fs::copy_options::overwrite_existing, error);
    if (error) std::abort();
    Use(written);
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != marker && !(Look(keys[i]) == before[i])) std::abort();
    return 0;
}
