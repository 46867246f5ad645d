#include "platform/zip/Gzip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"

namespace Gzip {

namespace {

// The added 16 makes zlib read and write the gzip header and trailer instead of its own zlib
// wrapper.
constexpr int GzipWindowBits = 16 + MAX_WBITS;

// Ties inflateEnd to scope, so the state is released on each throw in Decompress too. It must not
// be copied, because zlib's internal state refers back to the stream it was initialised with.
class Inflater {
public:
    Inflater() {
        if (inflateInit2(&stream, GzipWindowBits) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream stream{};
};

// The size the trailer announces, as a first guess for the output: a guess only, since the trailer is
// checked at the end, so it is trusted no further than a generous ratio over the input.
std::size_t ExpectedSize(std::span<const std::uint8_t> input) {
    // A 10-byte header and an 8-byte trailer are the least a member has; anything shorter has no
    // size field to read.
    if (input.size() < 18) return 0;
    const auto* t = input.data() + input.size() - 4;
    // Little-endian. The top byte is widened before its shift, as an int shifted by 24 could turn
    // negative.
    const std::size_t announced = t[0] | t[1] << 8 | t[2] << 16 | static_cast<std::size_t>(t[3]) << 24;
    // For 100 input bytes the guess stops at 100 * 64 + 65536 = 71936, whatever the trailer says.
    return std::min(announced, input.size() * 64 + 65536);
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The whole member decoded at once into a buffer of the size its trailer announces, which is several
// times faster than zlib's streaming inflate; the decoder checks the member's CRC and size itself. None
// when the announced size is beyond the guess's bound or maxSize, or the member does not decode into
// that room (a lying trailer, content of 4 GiB or more, corrupt data): the streaming path then decides,
// with its own errors.
bool DecompressWhole(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out, std::size_t maxSize) {
    if (input.size() < 18) return false;
    const auto* t = input.data() + input.size() - 4;
    const std::size_t announced = t[0] | t[1] << 8 | t[2] << 16 | static_cast<std::size_t>(t[3]) << 24;
    if (announced > ExpectedSize(input) || announced > maxSize) return false;
    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) throw std::bad_alloc();
    // Only growth past what out held is zeroed: a reused buffer costs no fill.
    if (out.size() < announced) out.resize(announced);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    if (libdeflate_gzip_decompress_ex(decompressor.get(), input.data(), input.size(), out.data(), announced,
                                      &consumed, &produced) != LIBDEFLATE_SUCCESS)
        return false;
    out.resize(produced); // less than announced only when bytes follow the member
    return true;
}

} // namespace

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> input) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(input.size())));
    zs.next_in = const_cast<Bytef*>(input.data());
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    // The text is copied out first so that deflateEnd can run before the throw, which would
    // otherwise leak the state.
    const std::string error = rc == Z_STREAM_END ? std::string() : (zs.msg ? zs.msg : "deflate failed");
    deflateEnd(&zs);
    if (!error.empty()) throw Base::IOException("gzip: " + error);
    return out;
}

std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> input, std::size_t maxSize) {
    std::vector<std::uint8_t> out;
    DecompressInto(input, out, maxSize);
    return out;
}

void DecompressInto(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out, std::size_t maxSize) {
    if (DecompressWhole(input, out, maxSize)) return;
    Inflater inflater;
    z_stream& zs = inflater.stream;
    out.resize(std::min(std::max<std::size_t>(ExpectedSize(input), 256), std::max<std::size_t>(maxSize, 1)));
    std::size_t produced = 0;
    const std::uint8_t* next = input.data();
    std::size_t left = input.size();
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= maxSize)
                throw Base::IOException(
                    Base::Format("gzip: decompressed data larger than {} bytes", maxSize));
            out.resize(std::min(out.size() * 2, maxSize));
        }
        const auto in = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        const auto room =
            static_cast<uInt>(std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max()));
        zs.next_in = const_cast<Bytef*>(next);
        zs.avail_in = in;
        zs.next_out = out.data() + produced;
        zs.avail_out = room;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        next += in - zs.avail_in;
        left -= in - zs.avail_in;
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
            throw Base::IOException(Base::Format("gzip: {} at input offset {}",
                                                 zs.msg ? zs.msg : "corrupt data", input.size() - left));
        // No progress with room left for output: the input ended inside the stream.
        if (rc == Z_BUF_ERROR && zs.avail_out > 0)
            throw Base::IOException(Base::Format("gzip: stream cut off after {} bytes", input.size()));
    }
    out.resize(produced);
}

} // namespace Gzip
