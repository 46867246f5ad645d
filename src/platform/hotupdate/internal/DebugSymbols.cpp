#include "platform/hotupdate/internal/DebugSymbols.h"

#if defined(KX_DEVICE_SYMBOLS)

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/log/Debug.h"
#include "platform/hotupdate/internal/MemoryFile.h"

namespace HotUpdate::detail {

namespace {

// The debug file is all there is: never look for another one on disk.
int NoSeparateDebugFile(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                        char**) {
    // Minus one tells libdwfl that no file was found.
    return -1;
}

char* gNoDebugPath = nullptr;
const Dwfl_Callbacks gCallbacks = {
    .find_elf = nullptr,
    .find_debuginfo = NoSeparateDebugFile,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = &gNoDebugPath,
};

// Plain C symbols such as "main" do not demangle and come back as they are.
std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

} // namespace

std::unique_ptr<DebugSymbols> DebugSymbols::Open(const std::string& name, std::span<const uint8_t> bytes,
                                                 uintptr_t loadBias, const std::vector<uint8_t>& buildId) {
    if (bytes.empty()) return nullptr;
    // This object closes its own descriptor when Open returns; the duplicate below keeps the
    // memory file alive for the session.
    MemoryFile file(name + ".debug", bytes);
    // libdwfl keeps (and closes) the descriptor it is given.
    const int fd = dup(file.descriptor());
    if (fd < 0) return nullptr;
    Dwfl* dwfl = dwfl_begin(&gCallbacks);
    if (!dwfl) {
        // Until a module has been reported successfully the duplicate still belongs to this
        // function, so both early failures close it by hand.
        close(fd);
        return nullptr;
    }
    dwfl_report_begin(dwfl);
    Dwfl_Module* module = dwfl_report_elf(dwfl, name.c_str(), name.c_str(), fd, loadBias, false);
    dwfl_report_end(dwfl, nullptr, nullptr);
    if (!module) {
        close(fd);
        dwfl_end(dwfl);
        return nullptr;
    }
    // Names from another build would point at the wrong functions.
    const unsigned char* bits = nullptr;
    GElf_Addr noteAddress = 0;
    const int length = dwfl_module_build_id(module, &bits, &noteAddress);
    // Ids are compared only when both sides have one; otherwise the file is accepted. The
    // four-iterator form also compares lengths, so a 16-byte id never equals a 20-byte one.
    if (length > 0 && !buildId.empty() &&
        !std::equal(buildId.begin(), buildId.end(), bits, bits + length)) {
        Engine::Debug::LogWarning(name + ": the debug file is of another build; frames are named by offset");
        // The session owns the descriptor by now, so ending it is enough and a separate close
        // would be a second one.
        dwfl_end(dwfl);
        return nullptr;
    }
    return std::unique_ptr<DebugSymbols>(new DebugSymbols(dwfl));
}

DebugSymbols::~DebugSymbols() {
    dwfl_end(dwfl_);
}

std::string DebugSymbols::Describe(uintptr_t address) {
    // The lock is held until the text is built, because the symbol and source names point into
    // session data.
    std::lock_guard lock(mutex_);
    Dwfl_Module* module = dwfl_addrmodule(dwfl_, address);
    if (!module) return {};
    const char* symbol = dwfl_module_addrname(module, address);
    if (!symbol) return {};
    std::string text = Demangled(symbol);
    // A return address points just past its call; the call's own line is one byte back.
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address - 1)) {
        // With a call at 0x1000 that is five bytes long, the return address is 0x1005 and the
        // lookup uses 0x1004, still inside the call. Only the last path component of the source is
        // kept.
        int number = 0;
        if (const char* source = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr))
            text += " (" + std::filesystem::path(source).filename().string() + ":" + std::to_string(number) + ")";
    }
    return text;
}

} // namespace HotUpdate::detail

#else

namespace HotUpdate::detail {

// Built without naming on the device: frames of code images are named by offset.
std::unique_ptr<DebugSymbols> DebugSymbols::Open(const std::string&, std::span<const uint8_t>, uintptr_t,
                                                 const std::vector<uint8_t>&) {
    return nullptr;
}

DebugSymbols::~DebugSymbols() = default;

std::string DebugSymbols::Describe(uintptr_t) {
    return {};
}

} // namespace HotUpdate::detail

#endif
