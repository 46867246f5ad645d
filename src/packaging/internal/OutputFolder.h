#pragma once
// One folder kx-pack publishes into. Every file is written whole into a staging folder inside it, flushed,
// and only then given its published name, so a name is absent or complete whatever moment the build
// stops at; the staging folder goes with the build (also on SIGINT/SIGTERM: RemoveStagingFolders).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/packages/Sha256.h"

class OutputFolder {
public:
    // Immutable: a published name is never written again (a CDN: clients may be reading any version).
    // Replaceable: a name is replaced atomically (the app's own folders, rebuilt by each build).
    enum class Kind { Immutable, Replaceable };

    OutputFolder(std::filesystem::path folder, Kind kind, std::vector<std::filesystem::path>& written);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    // A fresh file name inside the staging folder, for a writer that makes the file itself.
    std::filesystem::path StagingFile();

    // Publishes `bytes` under `name` (relative to the root).
    void Bytes(const std::string& name, std::span<const uint8_t> bytes);
    // Publishes a copy of `source` (linked when it lies on the same file system).
    void File(const std::string& name, const std::filesystem::path& source);
    // Publishes a bundle whose size and SHA-256 are known; in an immutable folder a bundle already
    // published under that name is kept when it has them.
    void Bundle(const std::string& name, const std::filesystem::path& source, uint64_t size,
                const PackSys::Sha256Digest& hash);
    // Raises when an immutable folder holds `name` with other bytes; checked before anything is written.
    void ExpectPublishable(const std::string& name, std::span<const uint8_t> bytes) const;
    // Replaces `name` atomically in any folder: the version file, the one name a new build moves.
    void Replace(const std::string& name, std::span<const uint8_t> bytes);

private:
    std::filesystem::path Stage(std::span<const uint8_t> bytes);
    void Publish(const std::string& name, const std::filesystem::path& staged, bool replace);

    std::filesystem::path root_;
    Kind kind_;
    std::filesystem::path staging_;
    std::vector<std::filesystem::path>& written_;
    int next_ = 0;
};
