/*
 * Writes a bundle front to back in one pass and gathers its size, SHA-256 and CRC as the bytes go
 * out. WriteBundle first measures the sources, because the table of contents stands before the
 * data and has to state where each asset begins. Zeros, header, table and asset bytes then all
 * pass through one HashingFile, whose Close returns the totals.
 */
#include "packaging/BundleWriter.h"

#include <zlib.h>

#include <fstream>

#include "platform/base/Errors.h"
#include "platform/packages/AssetBundle.h"

namespace {

// The hash and the size cover the file from its first byte; the CRC leaves out everything before
// crcFrom_.
class HashingFile {
public:
    HashingFile(const std::filesystem::path& path, uint64_t crcFrom)
        : out_(path, std::ios::binary), crcFrom_(crcFrom) {
        if (!out_) throw Base::IOException("cannot write " + path.string());
        crc_ = crc32(0, nullptr, 0);
    }

    void Write(const uint8_t* data, size_t size) {
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        hash_.Update({data, size});
        // Only the part of a block past crcFrom_ enters the CRC. With crcFrom_ 100, written_ 90
        // and a block of 30 bytes, 10 are skipped and 20 counted; a block ending exactly at 100
        // adds nothing.
        if (written_ + size > crcFrom_) {
            size_t skip = written_ >= crcFrom_ ? 0 : static_cast<size_t>(crcFrom_ - written_);
            crc_ = crc32(crc_, data + skip, static_cast<uInt>(size - skip));
        }
        written_ += size;
    }
    // Writes the lowest byte first on any host, so 0x0102 as a 16-bit number becomes 02 01.
    template <class T> void Number(T value) {
        uint8_t buffer[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            buffer[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
        Write(buffer, sizeof(T));
    }

    WrittenBundle Close(const std::filesystem::path& path) {
        // Write does not test the stream. An earlier error stays in its state, and closing flushes
        // what is still buffered, so this one check covers them all.
        out_.close();
        if (!out_) throw Base::IOException("cannot write " + path.string());
        return {written_, hash_.Finish(), static_cast<uint32_t>(crc_)};
    }

private:
    std::ofstream out_;
    PackSys::Sha256 hash_;
    uint64_t crcFrom_;
    uint64_t written_ = 0;
    uLong crc_;
};

} // namespace

WrittenBundle WriteBundle(const std::filesystem::path& output, const std::vector<BundleEntrySource>& entries,
                          uint64_t leadingOffset, uint8_t scrambleByte) {
    std::vector<uint64_t> sizes;
    uint64_t tableSize = 0;
    for (const auto& entry : entries) {
        // The table stores the address length in 16 bits.
        if (entry.address.size() > 0xFFFF)
            throw Base::ArgumentException("asset address too long: " + entry.address);
        std::error_code ec;
        sizes.push_back(std::filesystem::file_size(entry.file, ec));
        if (ec) throw Base::IOException("cannot read " + entry.file.string() + ": " + ec.message());
        // An entry takes 2 bytes of length, the address and two 8-byte numbers: 28 bytes for an
        // address of 10.
        tableSize += 2 + entry.address.size() + 16;
    }
    if (tableSize > 0xFFFFFFFFu) throw Base::ArgumentException("bundle table of contents too large");

    // Passing the leading offset starts the CRC at the magic, while the file hash includes the
    // zeros.
    HashingFile out(output, leadingOffset);
    const std::vector<uint8_t> zeros(64 * 1024, 0);
    for (uint64_t left = leadingOffset; left > 0;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        out.Write(zeros.data(), n);
        left -= n;
    }
    const char magic[4] = {'K', 'X', 'B', 'N'};
    out.Write(reinterpret_cast<const uint8_t*>(magic), 4);
    out.Number<uint16_t>(PackSys::AssetBundle::FormatVersion);
    out.Number<uint16_t>(0);
    out.Number<uint32_t>(static_cast<uint32_t>(entries.size()));
    out.Number<uint32_t>(static_cast<uint32_t>(tableSize));
    // Positions count from the magic, not from the start of the file, so the leading offset is not
    // in them. The header is 4 + 2 + 2 + 4 + 4 = 16 bytes; with a single 28-byte entry the first
    // asset lies at 44.
    uint64_t position = 16 + tableSize;
    for (size_t i = 0; i < entries.size(); ++i) {
        out.Number<uint16_t>(static_cast<uint16_t>(entries[i].address.size()));
        out.Write(reinterpret_cast<const uint8_t*>(entries[i].address.data()), entries[i].address.size());
        out.Number<uint64_t>(position);
        out.Number<uint64_t>(sizes[i]);
        position += sizes[i];
    }
    std::vector<uint8_t> buffer(1 << 16);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::ifstream in(entries[i].file, std::ios::binary);
        if (!in) throw Base::IOException("cannot read " + entries[i].file.string());
        uint64_t copied = 0;
        while (in) {
            in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
            auto n = static_cast<size_t>(in.gcount());
            if (n == 0) break;
            // Exclusive-or keeps the length, so the positions already written stay right. The hash
            // and CRC see the scrambled bytes, as stored.
            if (entries[i].scramble)
                for (size_t b = 0; b < n; ++b)
                    buffer[b] ^= scrambleByte;
            out.Write(buffer.data(), n);
            copied += n;
        }
        // The table already holds the size measured at the start, so a source that has since grown
        // or shrunk would make the later positions wrong.
        if (copied != sizes[i])
            throw Base::IOException(entries[i].file.string() + " changed while it was packed");
    }
    return out.Close(output);
}
