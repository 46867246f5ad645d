#include "platform/hotupdate/internal/ElfImage.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <map>
#include <optional>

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

// Word size is taken from this process, since a library can only be loaded into a process of the
// same ELF class.
constexpr unsigned char HostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Subtracting after the first comparison avoids overflow. With size 100, offset 8 and length
// 2^64-1, a plain sum would wrap to 7 and pass; here the length is compared with 92 and fails.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

template <typename T>
T Read(std::span<const uint8_t> bytes, uint64_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Whether [address, address + length) lies in what the loadable segments map.
bool Mapped(const std::vector<ElfW(Phdr)>& loads, uint64_t address, uint64_t length) {
    for (const auto& load : loads)
        if (address >= load.p_vaddr && Within(address - load.p_vaddr, length, load.p_memsz)) return true;
    return false;
}

// The dynamic entries the loader follows: each table it reads lies in the mapped segments, and each name
// lies in the string table.
std::string CheckDynamic(std::span<const uint8_t> bytes, const ElfW(Phdr) & dynamic,
                         const std::vector<ElfW(Phdr)>& loads) {
    std::map<int64_t, uint64_t> value;
    std::vector<uint64_t> names;
    bool ended = false;
    for (uint64_t at = 0; at + sizeof(ElfW(Dyn)) <= dynamic.p_filesz; at += sizeof(ElfW(Dyn))) {
        const auto entry = Read<ElfW(Dyn)>(bytes, dynamic.p_offset + at);
        if (entry.d_tag == DT_NULL) {
            ended = true;
            break;
        }
        if (entry.d_tag == DT_NEEDED || entry.d_tag == DT_SONAME || entry.d_tag == DT_RPATH ||
            entry.d_tag == DT_RUNPATH)
            names.push_back(entry.d_un.d_val);
        else
            value[entry.d_tag] = entry.d_un.d_val;
    }
    if (!ended) return "the image's dynamic section has no end";
    const auto get = [&](int64_t tag) { return value.contains(tag) ? value.at(tag) : 0; };
    const struct {
        int64_t table, size;
        uint64_t fixedSize;
        const char* name;
    } tables[] = {
        {DT_STRTAB, DT_STRSZ, 0, "string table"},
        {DT_SYMTAB, 0, sizeof(ElfW(Sym)), "symbol table"},
        {DT_HASH, 0, 8, "hash table"},
        {DT_GNU_HASH, 0, 16, "hash table"},
        {DT_RELA, DT_RELASZ, 0, "relocations"},
        {DT_REL, DT_RELSZ, 0, "relocations"},
        {DT_JMPREL, DT_PLTRELSZ, 0, "relocations"},
        {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, 0, "initialisers"},
        {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, 0, "finalisers"},
        {DT_VERSYM, 0, 2, "symbol versions"},
        {DT_VERNEED, 0, sizeof(ElfW(Verneed)), "symbol versions"},
        {DT_VERDEF, 0, sizeof(ElfW(Verdef)), "symbol versions"},
        {DT_INIT, 0, 1, "initialiser"},
        {DT_FINI, 0, 1, "finaliser"},
    };
    for (const auto& table : tables) {
        if (!value.contains(table.table)) continue;
        const uint64_t length = table.size ? get(table.size) : table.fixedSize;
        if (!Mapped(loads, value.at(table.table), length))
            return fmt::format("the image's dynamic section points outside the image ({})", table.name);
    }
    if (!names.empty() && !value.contains(DT_STRTAB)) return "the image's dynamic section has no string table";
    for (const uint64_t name : names)
        if (name >= get(DT_STRSZ)) return "the image's dynamic section names a string outside its string table";
    return {};
}

// The section headers, where the image has them: the table and every section's bytes lie in the image.
std::string CheckSections(std::span<const uint8_t> bytes, const ElfW(Ehdr) & header) {
    if (header.e_shoff == 0 && header.e_shnum == 0) return {};
    if (header.e_shentsize != sizeof(ElfW(Shdr))) return "the image has no usable section headers";
    if (!Within(header.e_shoff, uint64_t{header.e_shnum} * sizeof(ElfW(Shdr)), bytes.size()))
        return fmt::format("the image is cut: its section headers end at byte {} of {}",
                           uint64_t{header.e_shoff} + uint64_t{header.e_shnum} * sizeof(ElfW(Shdr)), bytes.size());
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        const auto section = Read<ElfW(Shdr)>(bytes, header.e_shoff + i * sizeof(ElfW(Shdr)));
        if (section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL) continue;
        if (!Within(section.sh_offset, section.sh_size, bytes.size()))
            return fmt::format("the image is cut: section {} ends at byte {} of {}", i,
                               uint64_t{section.sh_offset} + section.sh_size, bytes.size());
    }
    return {};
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

    std::vector<ElfW(Phdr)> loads;
    std::optional<ElfW(Phdr)> dynamic;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = Read<ElfW(Phdr)>(bytes, header.e_phoff + i * sizeof(ElfW(Phdr)));
        if (!Within(segment.p_offset, segment.p_filesz, bytes.size()))
            return fmt::format("the image is cut: segment {} ends at byte {} of {}", i,
                               uint64_t{segment.p_offset} + segment.p_filesz, bytes.size());
        if (segment.p_type == PT_LOAD) {
            if (segment.p_filesz > segment.p_memsz) return fmt::format("the image's segment {} is malformed", i);
            loads.push_back(segment);
        }
        if (segment.p_type == PT_DYNAMIC) dynamic = segment;
    }
    if (loads.empty()) return "the image has nothing to load";
    if (std::string problem = CheckSections(bytes, header); !problem.empty()) return problem;
    if (!dynamic) return "the image has no dynamic section";
    return CheckDynamic(bytes, *dynamic, loads);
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
