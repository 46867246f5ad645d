/*
 * Keeps a snapshot of the loaded images that a fault handler can read without a lock.
 * RefreshModules asks the loader for its load and unload counters and, when they have moved, fills
 * the next of a ring of static tables through the AddModule callback, then publishes it with one
 * atomic store. CurrentModules hands out the published table and FindModule searches it. The
 * refresher's mutex keeps writers apart; readers rely on a table being complete before its pointer
 * is stored.
 */
#include "crash/internal/ModuleTable.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>

namespace CrashInternal {

namespace {

// Points into the refresher's static tables, so nobody owns or frees what it refers to.
std::atomic<const ModuleTable*> gCurrent{nullptr};

struct Refresher {
    std::mutex mutex;
    // The loader's counters as they stood when the current table was made; RefreshModules compares
    // them to see whether anything changed.
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    // A crashing thread may still be reading the table just replaced, so a table is written again only
    // after three more changes of the loaded images: long after any handler has read it.
    static constexpr std::size_t kTables = 4;
    ModuleTable tables[kTables];
    std::size_t next = 0;
};

// Static storage, because four tables of 512 modules are far too large for a thread's stack.
Refresher& TheRefresher() {
    static Refresher refresher;
    return refresher;
}

// Read once; kept without a destructor, since the worker may still refresh while the process ends.
const char* ProgramPath() {
    static char path[Module::kPathBytes];
    static const bool read = [] {
        // readlink adds no terminator, so one byte is held back for it. On failure the path
        // becomes the empty string.
        const auto length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
        path[length > 0 ? length : 0] = '\0';
        return true;
    }();
    (void)read;
    return path;
}

void CopyPath(char (&to)[Module::kPathBytes], const char* from) {
    // Copies at most 255 characters, so the terminator fits.
    std::size_t n = 0;
    for (; from[n] && n + 1 < Module::kPathBytes; ++n)
        to[n] = from[n];
    to[n] = '\0';
}

// A code image loaded from memory is known to the loader by its descriptor's path, which says nothing
// once the process is gone; the in-memory file carries the image's own name: "/memfd:<name> (deleted)".
bool CopyMemoryFileName(char (&to)[Module::kPathBytes], const char* path) {
    constexpr std::string_view kDescriptors = "/proc/self/fd/";
    constexpr std::string_view kMemoryFile = "/memfd:";
    constexpr std::string_view kDeleted = " (deleted)";
    // False means that the caller should copy the loader's path instead. For a link to
    // "/memfd:game (deleted)" the result is "game".
    if (!std::string_view(path).starts_with(kDescriptors)) return false;
    char link[Module::kPathBytes];
    const auto length = ::readlink(path, link, sizeof(link) - 1);
    if (length <= 0) return false;
    std::string_view name(link, static_cast<std::size_t>(length));
    if (!name.starts_with(kMemoryFile)) return false;
    name.remove_prefix(kMemoryFile.size());
    if (name.ends_with(kDeleted)) name.remove_suffix(kDeleted.size());
    std::size_t n = 0;
    for (; n < name.size() && n + 1 < Module::kPathBytes; ++n)
        to[n] = name[n];
    to[n] = '\0';
    return n > 0;
}

void ReadBuildId(const dl_phdr_info& info, Module& module) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const auto& header = info.dlpi_phdr[i];
        if (header.p_type != PT_NOTE) continue;
        auto* note = reinterpret_cast<const unsigned char*>(info.dlpi_addr + header.p_vaddr);
        const auto* noteEnd = note + header.p_memsz;
        // A note is a header, a name and a descriptor, the last two padded to four bytes: a
        // 20-byte build id takes 12 + 4 + 20 = 36 bytes. The name size of 4 counts the terminator
        // of "GNU".
        while (note + sizeof(ElfW(Nhdr)) <= noteEnd) {
            const auto* nhdr = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const auto* name = note + sizeof(ElfW(Nhdr));
            const auto* desc = name + ((nhdr->n_namesz + 3) & ~3u);
            if (desc + nhdr->n_descsz > noteEnd) break;
            if (nhdr->n_type == NT_GNU_BUILD_ID && nhdr->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                module.buildIdSize =
                    static_cast<std::uint8_t>(std::min<std::size_t>(nhdr->n_descsz, Module::kBuildIdBytes));
                std::memcpy(module.buildId, desc, module.buildIdSize);
                return;
            }
            note = desc + ((nhdr->n_descsz + 3) & ~3u);
        }
    }
}

struct Walk {
    ModuleTable* table;
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    bool changed = false;
    bool counting = false;
};

int AddModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& walk = *static_cast<Walk*>(data);
    walk.adds = info->dlpi_adds;
    walk.subs = info->dlpi_subs;
    // Must come before the table is touched: a counting walk has a null one.
    if (walk.counting) return 1; // the counters are the same on every entry: one is enough
    auto& table = *walk.table;
    // A nonzero result ends the walk, so images beyond the limit are left out.
    if (table.count == ModuleTable::kMaxModules) return 1;
    Module& module = table.modules[table.count];
    // Tables are reused, so an old build id or the tail of an old path would otherwise remain.
    module = Module{};
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        low = std::min<std::uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
        high = std::max<std::uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    // Without a loadable segment low is still the maximum and high is 0. The count is not raised,
    // so the next image takes this slot.
    if (low >= high) return 0;
    module.start = low;
    module.end = high;
    module.bias = info->dlpi_addr;
    // The program itself has no name here.
    if (info->dlpi_name && info->dlpi_name[0]) {
        if (!CopyMemoryFileName(module.path, info->dlpi_name)) CopyPath(module.path, info->dlpi_name);
    } else {
        CopyPath(module.path, ProgramPath());
    }
    ReadBuildId(*info, module);
    ++table.count;
    return 0;
}

} // namespace

const ModuleTable* CurrentModules() noexcept {
    return gCurrent.load(std::memory_order_acquire);
}

void RefreshModules() {
    auto& refresher = TheRefresher();
    std::lock_guard lock(refresher.mutex);
    Walk probe{.table = nullptr, .counting = true};
    dl_iterate_phdr(AddModule, &probe);
    // Both counters matter: one unload and one load leave the number of images the same but move
    // both. The first call finds no table and goes on to make one.
    if (CurrentModules() && probe.adds == refresher.adds && probe.subs == refresher.subs) return;

    ModuleTable& table = refresher.tables[refresher.next];
    refresher.next = (refresher.next + 1) % Refresher::kTables;
    table.count = 0;
    Walk walk{.table = &table};
    dl_iterate_phdr(AddModule, &walk);
    // Taken from the walk that filled the table, not from the probe, since an image may have been
    // loaded between the two.
    refresher.adds = walk.adds;
    refresher.subs = walk.subs;
    // Last, and paired with the acquire in CurrentModules: whoever sees the pointer sees the
    // filled table.
    gCurrent.store(&table, std::memory_order_release);
}

const Module* FindModule(const ModuleTable& table, std::uintptr_t address) noexcept {
    // The end is exclusive, and gaps between an image's segments count as part of it.
    for (std::size_t i = 0; i < table.count; ++i) {
        const Module& module = table.modules[i];
        if (address >= module.start && address < module.end) return &module;
    }
    return nullptr;
}

} // namespace CrashInternal
