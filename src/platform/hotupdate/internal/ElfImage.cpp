#include "platform/hotupdate/internal/ElfImage.h"

#include <elf.h>
#include <link.h>

#include <cstring>

#include <fmt/format.h>

namespace HotUpdate::detail {

namespace {

#if defined(__x86_64__)
constexpr uint16_t HostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t HostMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t HostMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t HostMachine = EM_ARM;
#else
#error "no ELF machine known for this target"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char HostData = ELFDATA2LSB;
#else
constexpr unsigned char HostData = ELFDATA2MSB;
#endif

constexpr unsigned char HostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

bool Within(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

} // namespace

std::string CheckSharedObject(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return "the image is empty";
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return "the image is not an ELF file";
    if (bytes[EI_CLASS] != HostClass || bytes[EI_DATA] != HostData)
        return "the image is built for another word size or byte order";
    if (bytes.size() < sizeof(ElfW(Ehdr))) return "the image is cut inside its ELF header";

    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.e_type != ET_DYN) return "the image is not a shared library";
    if (header.e_machine != HostMachine)
        return fmt::format("the image is built for another machine (ELF machine {})", header.e_machine);
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
        return "the image has no usable program headers";
    if (!Within(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), bytes.size()))
        return "the image is cut inside its program headers";

    bool loadable = false;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
        if (!Within(segment.p_offset, segment.p_filesz, bytes.size()))
            return fmt::format("the image is cut: segment {} ends at byte {} of {}", i,
                               uint64_t{segment.p_offset} + segment.p_filesz, bytes.size());
        loadable = loadable || segment.p_type == PT_LOAD;
    }
    if (!loadable) return "the image has nothing to load";
    return {};
}

std::optional<std::vector<uint8_t>> FindNote(std::span<const uint8_t> bytes, std::string_view owner,
                                             uint32_t type) {
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_NOTE || !Within(segment.p_offset, segment.p_filesz, bytes.size())) continue;
        const auto notes = bytes.subspan(segment.p_offset, segment.p_filesz);
        for (size_t at = 0; at + sizeof(ElfW(Nhdr)) <= notes.size();) {
            ElfW(Nhdr) note;
            std::memcpy(&note, notes.data() + at, sizeof note);
            const size_t name = at + sizeof note;
            const size_t desc = name + ((note.n_namesz + 3) & ~size_t{3});
            const size_t next = desc + ((note.n_descsz + 3) & ~size_t{3});
            if (next > notes.size()) break;
            // The owner's name is stored with its terminating NUL.
            if (note.n_type == type && note.n_namesz == owner.size() + 1 &&
                std::memcmp(notes.data() + name, owner.data(), owner.size()) == 0)
                return std::vector<uint8_t>(notes.begin() + desc, notes.begin() + desc + note.n_descsz);
            at = next;
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> BuildId(std::span<const uint8_t> bytes) {
    return FindNote(bytes, "GNU", NT_GNU_BUILD_ID).value_or(std::vector<uint8_t>{});
}

} // namespace HotUpdate::detail
