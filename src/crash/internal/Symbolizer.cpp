/*
 * Turns a frame, given as image and offset, into a readable function name with source position, or
 * into path plus offset when nothing better is found. With device symbols on, each image is opened
 * through libdwfl at its first use, its functions are sorted by address, and the result is cached
 * in the map. Later frames of the same image then cost only a binary search and a line lookup. The
 * other build keeps the same interface but formats the path and offset alone.
 */
#include "crash/internal/Symbolizer.h"

#include <fmt/format.h>

#if defined(KX_DEVICE_SYMBOLS)

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace CrashInternal {

namespace {

// Modules are reported explicitly from files, so addresses come from the offline callback, not
// from a running process. The null debuginfo path selects libdwfl's default search path.
const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_build_id_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

// The demangler allocates with malloc, hence the deleter `free`. Names it cannot parse, such as
// plain C ones, come back unchanged.
std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

// Lower-case hex, two digits a byte. A module without a build id, or a negative size on error,
// skips the loop and gives an empty string.
std::string BuildIdOf(Dwfl_Module* module) {
    const unsigned char* bits = nullptr;
    GElf_Addr vaddr = 0;
    const int size = dwfl_module_build_id(module, &bits, &vaddr);
    std::string hex;
    for (int i = 0; i < size; ++i)
        hex += fmt::format("{:02x}", bits[i]);
    return hex;
}

} // namespace

// An opened image, or an empty one when `module` is null. The function names point into the Dwfl's
// memory, so they must not outlive it.
struct Symbolizer::Image {
    struct Function {
        GElf_Addr start;
        GElf_Xword size;
        const char* name; // owned by the Dwfl
    };

    Dwfl* dwfl = nullptr;
    Dwfl_Module* module = nullptr;
    // libdw looks a name up by walking every symbol; a trace of many frames wants them sorted once.
    std::vector<Function> functions;

    ~Image() {
        if (dwfl) dwfl_end(dwfl);
    }

    // Symbol 0 is the reserved null entry, and a count of -1 on failure skips the loop. Undefined
    // symbols are imports with no code here, so they are left out.
    void SortFunctions() {
        const int count = dwfl_module_getsymtab(module);
        for (int i = 1; i < count; ++i) {
            GElf_Sym symbol;
            GElf_Addr address = 0;
            const char* name = dwfl_module_getsym_info(module, i, &symbol, &address, nullptr, nullptr, nullptr);
            if (name && *name && GELF_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_shndx != SHN_UNDEF)
                functions.push_back({address, symbol.st_size, name});
        }
        std::sort(functions.begin(), functions.end(),
                  [](const Function& a, const Function& b) { return a.start < b.start; });
    }

    // Finds the last function starting at or before the address, then checks that it reaches that
    // far. With functions at 0x100 (size 0x20) and 0x140 (size 0), 0x110 gives the first, 0x130
    // lies in the gap and gives null, and 0x140 gives the second because size 0 counts as 1.
    const char* FunctionAt(GElf_Addr address) const {
        auto after = std::upper_bound(functions.begin(), functions.end(), address,
                                      [](GElf_Addr a, const Function& f) { return a < f.start; });
        if (after == functions.begin()) return nullptr;
        const Function& function = *--after;
        return address < function.start + std::max<GElf_Xword>(function.size, 1) ? function.name : nullptr;
    }
};

Symbolizer::Symbolizer(std::vector<std::filesystem::path> symbolFolders)
    : symbolFolders_(std::move(symbolFolders)) {}

// Defined here because destroying the map's `unique_ptr<Image>` needs the complete type.
Symbolizer::~Symbolizer() = default;

// Never returns null: when no candidate fits, the image stays empty and its null `module` tells
// the caller so.
std::unique_ptr<Symbolizer::Image> Symbolizer::Open(const CrashModule& module) const {
    // Code images loaded from memory are recorded by name only: no file of theirs is on disk.
    std::vector<std::filesystem::path> candidates;
    if (std::filesystem::path(module.path).is_absolute()) candidates.push_back(module.path);
    // The id is split after two characters for the second layout, so it must be longer. "abcdef"
    // is tried as "abcdef.debug" and as ".build-id/ab/cdef.debug".
    if (module.buildId.size() > 2) {
        for (const auto& folder : symbolFolders_) {
            candidates.push_back(folder / (module.buildId + ".debug"));
            candidates.push_back(folder / ".build-id" / module.buildId.substr(0, 2) /
                                 (module.buildId.substr(2) + ".debug"));
        }
    }
    auto image = std::make_unique<Image>();
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        Dwfl* dwfl = dwfl_begin(&kCallbacks);
        if (!dwfl) continue;
        // Base 0 makes module addresses relative to the image, as the recorded offsets are; -1
        // lets libdwfl open the file itself.
        Dwfl_Module* found = dwfl_report_elf(dwfl, "image", candidate.c_str(), -1, 0, false);
        dwfl_report_end(dwfl, nullptr, nullptr);
        // An image rebuilt since the crash would name the wrong functions.
        if (found && (module.buildId.empty() || BuildIdOf(found) == module.buildId)) {
            // Ownership passes to the image here; the `break` skips the `dwfl_end` below, which
            // would otherwise close it twice.
            image->dwfl = dwfl;
            image->module = found;
            image->SortFunctions();
            break;
        }
        dwfl_end(dwfl);
    }
    return image;
}

Symbolizer::Image* Symbolizer::ImageOf(const CrashModule& module) {
    // Empty images are cached too, so a missing file is searched for only once.
    const std::string key = module.buildId + "\n" + module.path;
    if (const auto it = images_.find(key); it != images_.end()) return it->second.get();
    return images_.emplace(key, Open(module)).first->second.get();
}

std::string Symbolizer::Describe(const CrashModule& module, std::uint64_t offset, bool returnAddress) {
    const std::string fallback = fmt::format("{}+{:#x}", module.path, offset);
    Image* image = ImageOf(module);
    if (!image->module) return fallback;
    // A call may be a function's last instruction. For a function at 0x100 of size 0x20, return
    // address 0x120 is already outside, while 0x11f is still inside. The fallback text keeps the
    // unshifted offset.
    const Dwarf_Addr address = returnAddress && offset > 0 ? offset - 1 : offset;
    const char* name = image->FunctionAt(address);
    if (!name) return fallback;
    std::string text = Demangled(name);
    if (Dwfl_Line* line = dwfl_module_getsrc(image->module, address)) {
        int number = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr))
            text += fmt::format(" ({}:{})", file, number);
    }
    return text;
}

} // namespace CrashInternal

#else

namespace CrashInternal {

// Built without naming on the device: the report gives image, build id and offset, which the report
// server names from its symbol store.
struct Symbolizer::Image {};

Symbolizer::Symbolizer(std::vector<std::filesystem::path> symbolFolders)
    : symbolFolders_(std::move(symbolFolders)) {}

Symbolizer::~Symbolizer() = default;

// The return-address flag has no effect here; the offset is printed as recorded.
std::string Symbolizer::Describe(const CrashModule& module, std::uint64_t offset, bool) {
    return fmt::format("{}+{:#x}", module.path, offset);
}

} // namespace CrashInternal

#endif
