#pragma once
// The loaded images as the crash handler needs them: a fixed-size table, made with dl_iterate_phdr while
// nothing is wrong, that the handler reads without taking a lock or allocating.
#include <cstddef>
#include <cstdint>

namespace CrashInternal {

struct Module {
    static constexpr std::size_t kPathBytes = 256;
    static constexpr std::size_t kBuildIdBytes = 20;

    std::uintptr_t start = 0; // lowest and highest address of its loaded segments
    std::uintptr_t end = 0;
    std::uintptr_t bias = 0; // an address less the bias is the image's own (file) address
    std::uint8_t buildIdSize = 0;
    std::uint8_t buildId[kBuildIdBytes]{};
    char path[kPathBytes]{}; // cut when longer; a code image loaded from memory by its own name
};

struct ModuleTable {
    static constexpr std::size_t kMaxModules = 512;

    std::size_t count = 0;
    Module modules[kMaxModules];
};

// The table of the last refresh; null before the first. Safe in a signal handler.
const ModuleTable* CurrentModules() noexcept;
// Makes a new table when images were loaded or unloaded since the last one. Any thread.
void RefreshModules();
// The module holding `address`, or null. Safe in a signal handler.
const Module* FindModule(const ModuleTable& table, std::uintptr_t address) noexcept;

} // namespace CrashInternal
