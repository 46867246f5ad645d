#pragma once
// An image's separate debug file (as `objcopy --only-keep-debug` writes it), read with elfutils'
// libdwfl at the image's load address, so code addresses of the image name their function, file and line.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

typedef struct Dwfl Dwfl;

namespace HotUpdate::detail {

class DebugSymbols {
public:
    // Null when the bytes are no debug file, or one of another build than `buildId` (when both carry one).
    static std::unique_ptr<DebugSymbols> Open(const std::string& name, std::span<const uint8_t> bytes,
                                              uintptr_t loadBias, const std::vector<uint8_t>& buildId);
    ~DebugSymbols();
    DebugSymbols(const DebugSymbols&) = delete;
    DebugSymbols& operator=(const DebugSymbols&) = delete;

    // "function (file:line)", or empty for an address the file does not cover. Any thread.
    std::string Describe(uintptr_t address);

private:
    explicit DebugSymbols(Dwfl* dwfl) : dwfl_(dwfl) {}

    std::mutex mutex_; // libdwfl sessions are not thread-safe
    Dwfl* dwfl_;
};

} // namespace HotUpdate::detail
