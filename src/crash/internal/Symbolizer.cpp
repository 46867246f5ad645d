#include "crash/internal/Symbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

namespace CrashInternal {

namespace {

const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_build_id_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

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

struct Symbolizer::Image {
    Dwfl* dwfl = nullptr;
    Dwfl_Module* module = nullptr;
    ~Image() {
        if (dwfl) dwfl_end(dwfl);
    }
};

Symbolizer::Symbolizer(std::vector<std::filesystem::path> symbolFolders)
    : symbolFolders_(std::move(symbolFolders)) {}

Symbolizer::~Symbolizer() = default;

std::filesystem::path Symbolizer::Find(const CrashModule& module) const {
    std::vector<std::filesystem::path> candidates{module.path};
    if (module.buildId.size() > 2) {
        for (const auto& folder : symbolFolders_) {
            candidates.push_back(folder / (module.buildId + ".debug"));
            candidates.push_back(folder / ".build-id" / module.buildId.substr(0, 2) /
                                 (module.buildId.substr(2) + ".debug"));
        }
    }
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        Dwfl* dwfl = dwfl_begin(&kCallbacks);
        if (!dwfl) continue;
        Dwfl_Module* found = dwfl_report_elf(dwfl, "image", candidate.c_str(), -1, 0, false);
        dwfl_report_end(dwfl, nullptr, nullptr);
        // An image rebuilt since the crash would name the wrong functions.
        const bool matches = found && (module.buildId.empty() || BuildIdOf(found) == module.buildId);
        dwfl_end(dwfl);
        if (matches) return candidate;
    }
    return {};
}

Symbolizer::Image* Symbolizer::ImageOf(const CrashModule& module) {
    const std::string key = module.buildId + "\n" + module.path;
    if (const auto it = images_.find(key); it != images_.end()) return it->second.get();
    auto image = std::make_unique<Image>();
    if (const auto file = Find(module); !file.empty()) {
        image->dwfl = dwfl_begin(&kCallbacks);
        if (image->dwfl) {
            image->module = dwfl_report_elf(image->dwfl, "image", file.c_str(), -1, 0, false);
            dwfl_report_end(image->dwfl, nullptr, nullptr);
        }
    }
    return images_.emplace(key, std::move(image)).first->second.get();
}

std::string Symbolizer::Describe(const CrashModule& module, std::uint64_t offset, bool returnAddress) {
    const std::string fallback = fmt::format("{}+{:#x}", module.path, offset);
    Image* image = ImageOf(module);
    if (!image->module) return fallback;
    const Dwarf_Addr address = returnAddress && offset > 0 ? offset - 1 : offset;
    const char* name = dwfl_module_addrname(image->module, address);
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
