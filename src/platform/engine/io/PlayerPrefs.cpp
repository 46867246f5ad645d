#include "platform/engine/io/PlayerPrefs.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/base/Errors.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"
#include "platform/json/Json.h"

namespace Engine {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "PlayerPrefs.json";
constexpr const char* kTempName = "PlayerPrefs.json.tmp";

using Value = std::variant<int32_t, float, std::string>;

// A write may take fewer bytes than asked, so the loop goes on from where it stopped: of 10 bytes
// with 4 taken, the next call starts at offset 4 and asks for 6. An interrupted call is retried; a
// result of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Empty on success, else why not.
std::string ReplaceFile(const fs::path& folder, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return error.message();
    const fs::path temp = folder / kTempName;
    // O_TRUNC drops whatever an interrupted run may have left under the temporary name.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept now, since the close and unlink below may overwrite errno.
    int saved = errno;
    // close stands left of && so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), (folder / kFileName).c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return std::strerror(saved);
    }
    // The rename itself reaches the disk only with the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a folder that cannot be opened or synced does not count
    // as a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

class Store {
public:
    // Empty both for a missing key and for a value of another type, so one value_or in the getters
    // covers the two cases.
    template <class T> std::optional<T> Get(const std::string& key) {
        std::lock_guard lock(mutex_);
        Follow();
        auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        if (const T* value = std::get_if<T>(&found->second)) return *value;
        return std::nullopt;
    }

    void Set(const std::string& key, Value value) {
        std::lock_guard lock(mutex_);
        Follow();
        auto found = values_.find(key);
        // Variants are equal only when type and value both match, so int 1 over float 1.0 is a
        // change. While dirty_ is set even an unchanged value goes on to Write, as a retry.
        if (found != values_.end() && found->second == value && !dirty_) return;
        values_[key] = std::move(value);
        Write();
    }

    bool Has(const std::string& key) {
        std::lock_guard lock(mutex_);
        Follow();
        return values_.count(key) != 0;
    }

    void Delete(const std::string& key) {
        std::lock_guard lock(mutex_);
        Follow();
        if (values_.erase(key) != 0 || dirty_) Write();
    }

    void Save() {
        std::lock_guard lock(mutex_);
        Follow();
        if (dirty_) Write();
    }

private:
    // The data folder is the app's setting and a test may change it: the store follows it.
    void Follow() {
        std::string folder = Application::persistentDataPath();
        if (loaded_ && folder == folder_) return;
        loaded_ = true;
        folder_ = std::move(folder);
        // The former folder's values and dirty mark are not carried over to the new one.
        values_.clear();
        dirty_ = false;
        warnedNoFolder_ = false;
        if (!folder_.empty()) Load(fs::path(folder_) / kFileName);
    }

    void Load(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return;
        std::ostringstream content;
        content << in.rdbuf();
        std::optional<Json::Document> document;
        try {
            document = Json::Parse(content.str());
        } catch (const Base::FormatException&) {
        }
        if (!document || !document->Root().IsObject()) {
            Debug::LogWarning("PlayerPrefs: " + file.string() + " is damaged; starting with no preferences");
            return;
        }
        size_t skipped = 0;
        for (const Json::Member& member : document->Root().Members()) {
            const Json::Node& value = member.value;
            std::string key(member.name);
            if (value.IsUnsigned() ? value.Uint64() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                                   : value.IsInteger() && value.Int64() >= std::numeric_limits<int32_t>::min())
                values_[key] = static_cast<int32_t>(value.Int64());
            // A number past the float range would become infinity, which the file cannot hold.
            else if (value.IsFloat() && std::abs(value.Double()) <= std::numeric_limits<float>::max())
                values_[key] = static_cast<float>(value.Double());
            else if (value.IsString())
                values_[key] = std::string(value.String());
            else
                ++skipped;
        }
        if (skipped != 0)
            Debug::LogWarning("PlayerPrefs: " + std::to_string(skipped) + " unreadable entries in " +
                              file.string() + " were left out");
    }

    void Write() {
        // Warned once per folder setting, as Follow resets the flag when the folder changes.
        if (folder_.empty()) {
            if (!warnedNoFolder_)
                Debug::LogWarning(
                    "PlayerPrefs: no persistent-data folder is set; preferences last only this run");
            warnedNoFolder_ = true;
            return;
        }
        // Starts as an object so that an empty map is written as {}; Load would report a null root
        // as damaged.
        nlohmann::json root = nlohmann::json::object();
        for (const auto& [key, value] : values_)
            std::visit([&, &name = key](const auto& v) { root[name] = v; }, value);
        // Strings with invalid UTF-8 get replacement characters in the file, where dump would
        // otherwise throw.
        if (std::string error =
                ReplaceFile(folder_, root.dump(1, '\t', false, nlohmann::json::error_handler_t::replace));
            !error.empty()) {
            dirty_ = true;
            Debug::LogWarning("PlayerPrefs: cannot write " + (fs::path(folder_) / kFileName).string() + ": " +
                              error);
            return;
        }
        dirty_ = false;
    }

    std::mutex mutex_;
    bool loaded_ = false;
    std::string folder_;
    std::map<std::string, Value> values_;
    // Set while the map holds a change that a failed write kept from the file.
    bool dirty_ = false;
    bool warnedNoFolder_ = false;
};

Store& Prefs() {
    static Store store;
    return store;
}

} // namespace

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue) {
    return Prefs().Get<int32_t>(key).value_or(defaultValue);
}

void PlayerPrefs::SetInt(const std::string& key, int32_t value) {
    Prefs().Set(key, value);
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return Prefs().Get<float>(key).value_or(defaultValue);
}

void PlayerPrefs::SetFloat(const std::string& key, float value) {
    Prefs().Set(key, value);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Prefs().Get<std::string>(key).value_or(defaultValue);
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Prefs().Set(key, value);
}

// True for a value of any kind, so GetInt may still give its default for a key that exists.
bool PlayerPrefs::HasKey(const std::string& key) {
    return Prefs().Has(key);
}

void PlayerPrefs::DeleteKey(const std::string& key) {
    Prefs().Delete(key);
}

void PlayerPrefs::Save() {
    Prefs().Save();
}

} // namespace Engine
