#pragma once
// The function symbols of an ELF file's own symbol table (.symtab), which name the functions that the
// dynamic symbol table leaves out: hidden, static and anonymous-namespace ones.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Base {

class ElfSymbols {
public:
    // The symbols of `file`, or an empty table when it cannot be read or has no symbol table.
    static std::shared_ptr<const ElfSymbols> Of(const std::filesystem::path& file);

    struct Found {
        std::string name;     // mangled
        std::uint64_t offset; // into the function
    };
    // The function covering `offset` (an address less the file's load base).
    std::optional<Found> Find(std::uint64_t offset) const;

private:
    struct Symbol {
        std::uint64_t start, size;
        std::string name;
    };
    std::vector<Symbol> symbols_; // sorted by start
};

} // namespace Base
