// The cache index (`bundles/index`) as a kill or a damaged disk may leave it. The index must hold what
// its lines say (checked against the files' sizes, as PackSys does), and writing those entries into a
// fresh index and reading that back must give the same.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/packages/Sha256.h"
#include "platform/packages/internal/CacheIndex.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Files larger than this are not made (even sparse); their entries are left unchecked.
constexpr uint64_t LargestCheckedSize = uint64_t{1} << 32;

// What each whole line means: "<64 hex> <decimal size>" lists, "<64 hex> -" forgets, anything else
// (a cut or damaged line, a size past 64 bits) is passed over.
std::map<std::string, uint64_t> Expected(std::string_view text,
                                         std::map<std::string, PackSys::Sha256Digest>& named) {
    std::map<std::string, uint64_t> sizes;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        const std::string_view line = text.substr(start, end - start);
        PackSys::Sha256Digest hash{};
        if (line.size() < 66 || line[64] != ' ' || !PackSys::ParseHex32(line.substr(0, 64), hash)) continue;
        const std::string key = PackSys::ToHex(hash);
        named[key] = hash;
        if (line[65] == '-') {
            sizes.erase(key);
            continue;
        }
        std::optional<uint64_t> size = 0;
        for (char c : line.substr(65)) {
            if (c < '0' || c > '9' || *size > (UINT64_MAX - static_cast<uint64_t>(c - '0')) / 10) {
                size.reset();
                break;
            }
            size = *size * 10 + static_cast<uint64_t>(c - '0');
        }
        if (size) sizes[key] = *size;
    }
    return sizes;
}

void Reset(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
}

void MakeFile(const fs::path& path, uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    ::close(fd);
}

// Every checkable entry present with its size and no other; every other hash the text names absent
// with an empty file.
void Check(const PackSys::CacheIndex& index, const std::map<std::string, uint64_t>& sizes,
           const std::map<std::string, PackSys::Sha256Digest>& named) {
    for (const auto& [key, hash] : named) {
        const auto listed = sizes.find(key);
        const uint64_t size = listed == sizes.end() ? 0 : listed->second;
        if (size > LargestCheckedSize) continue;
        MakeFile(index.PathOf(hash), size);
        if (index.IsPresent(hash, size) != (listed != sizes.end())) std::abort();
        if (index.IsPresent(hash, size + 1)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path first = KXTest::ScratchFolder() / "read";
    static const fs::path second = KXTest::ScratchFolder() / "written";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, PackSys::Sha256Digest> named;
    const auto sizes = Expected(text, named);

    Reset(first);
    KXTest::WriteFileBytes(first / "index", {data, size});
    const PackSys::CacheIndex read(first);
    Check(read, sizes, named);

    Reset(second);
    {
        PackSys::CacheIndex written(second);
        for (const auto& [key, entrySize] : sizes)
            written.Add(named.at(key), entrySize);
    }
    const PackSys::CacheIndex again(second);
    Check(again, sizes, named);
    return 0;
}
