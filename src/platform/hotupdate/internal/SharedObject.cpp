#include "platform/hotupdate/internal/SharedObject.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/internal/ElfImage.h"

namespace HotUpdate::detail {

namespace {

// The image is checked before anything is copied, so bad bytes never reach the loader.
std::span<const uint8_t> Checked(const std::string& name, std::span<const uint8_t> bytes) {
    if (std::string problem = CheckSharedObject(bytes); !problem.empty())
        throw BadImageFormatException(name + ": " + problem);
    return bytes;
}

} // namespace

SharedObject::SharedObject(const std::string& name, std::span<const uint8_t> bytes, int flags)
    : file_(name, Checked(name, bytes)) {
    handle_ = dlopen(file_.path().c_str(), RTLD_NOW | flags);
    if (!handle_) {
        const char* error = dlerror();
        throw BadImageFormatException(name + ": the loader refused the image: " +
                                      (error ? error : "unknown error"));
    }
    // Never closed, so its path is never reused while the loader knows it.
    file_.KeepOpen();
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map) bias_ = map->l_addr;

    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    uintptr_t low = std::numeric_limits<uintptr_t>::max(), high = 0;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_LOAD) continue;
        low = std::min<uintptr_t>(low, segment.p_vaddr);
        high = std::max<uintptr_t>(high, segment.p_vaddr + segment.p_memsz);
    }
    begin_ = bias_ + low;
    end_ = bias_ + high;
}

} // namespace HotUpdate::detail
