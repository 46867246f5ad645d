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

// Where the loader placed the object it knows by `path`; dl_iterate_phdr is there on glibc and bionic alike.
uintptr_t LoadBias(const std::string& path) {
    struct Search {
        const char* path;
        uintptr_t bias = 0;
    } search{path.c_str()};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || std::strcmp(info->dlpi_name, s->path) != 0) return 0;
            s->bias = info->dlpi_addr;
            return 1;
        },
        &search);
    return search.bias;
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
    bias_ = LoadBias(file_.path());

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
