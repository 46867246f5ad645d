#pragma once
// The crash file that the fault handler leaves for the next start (format in docs/formats.md). Writing
// uses only async-signal-safe calls and no heap; reading is ordinary code for the next start.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crash/internal/ModuleTable.h"
#include "crash/internal/SignalSafeText.h"

namespace CrashInternal {

inline constexpr int kMaxFrames = 64;
inline constexpr const char* kCrashFileSuffix = ".crash";

// What the handler knows of a fault. frames[0] is the faulting instruction itself; the others are return
// addresses.
struct CrashFacts {
    int signal = 0;
    int code = 0;
    std::uintptr_t faultAddress = 0;
    long thread = 0;
    std::int64_t time = 0;
    char roleName[SignalSafeText::kBytes]{};
    char account[SignalSafeText::kBytes]{};
    int frameCount = 0;
    std::uintptr_t frames[kMaxFrames]{};
};

// Writes the facts and the module of each frame to a new file at `path`. Safe in a signal handler.
bool WriteCrashFile(const char* path, const CrashFacts& facts, const ModuleTable* modules) noexcept;

struct CrashModule {
    std::string buildId; // hex, empty when the image has none
    std::string path;
};

struct CrashFrame {
    std::uint64_t address = 0;
    int module = -1; // index into CrashRecord::modules, -1 when no loaded image held the address
    std::uint64_t offset = 0; // the image's own address
};

struct CrashRecord {
    std::int64_t time = 0;
    int signal = 0;
    int code = 0;
    std::uint64_t faultAddress = 0;
    long thread = 0;
    std::string roleName;
    std::string account;
    std::vector<CrashFrame> frames;
    std::vector<CrashModule> modules;
    bool complete = false; // the closing "end" line was written
};

// The record of a crash file, or nothing when the file is not one (or cannot be read).
std::optional<CrashRecord> ReadCrashFile(const std::filesystem::path& path);

} // namespace CrashInternal
