#pragma once
// A bundle file opened in place: after the leading offset come a header, a table of contents and the
// asset bytes (see docs/formats.md). Opening reads only the header and the table; an asset is read with
// one positioned read, so a bundle may be read from several threads at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/async/AsyncOperation.h"

namespace PackSys {

class AssetBundleCreateRequest;

class KX_API AssetBundle {
public:
    static constexpr uint16_t FormatVersion = 1;

    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // Opens the bundle whose data starts `offset` bytes into the file. A non-zero `crc` is compared with
    // the CRC-32 of everything after the offset. Raises Base::IOException or Base::FormatException.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path, uint32_t crc,
                                                     uint64_t offset);
    // The same on the background reader; completes on the main thread.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path,
                                                                       uint32_t crc, uint64_t offset);

    bool Contains(std::string_view address) const;
    // The asset's bytes, or nothing when the bundle does not hold it. Raises Base::IOException.
    std::optional<std::vector<uint8_t>> ReadAsset(std::string_view address) const;

    const std::filesystem::path& Path() const { return path_; }

private:
    struct Entry {
        uint64_t offset;
        uint64_t size;
    };
    AssetBundle(int fd, std::filesystem::path path, uint64_t dataStart);

    int fd_;
    std::filesystem::path path_;
    uint64_t dataStart_;
    std::unordered_map<std::string, Entry> entries_;
};

class KX_API AssetBundleCreateRequest : public Engine::AsyncOperation {
public:
    // The opened bundle, or null with `Error()` set once the request is done.
    const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }
    const std::string& Error() const { return error_; }

private:
    friend class AssetBundle;
    std::shared_ptr<AssetBundle> bundle_;
    std::string error_;
};

// Runs file work off the main thread (bundle opening, asset and manifest reads): higher priority first,
// in submission order among equals.
class KX_API BackgroundReader {
public:
    static void Run(std::function<void()> work, uint32_t priority = 0);
};

} // namespace PackSys
