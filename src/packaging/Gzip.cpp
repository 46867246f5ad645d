/*
 * Runs zlib over whole buffers in memory: compression finishes in one call, while decompression
 * loops and grows its output. Both end the zlib stream before they throw an IOException for a
 * stream error, so its state is released either way.
 */
#include "packaging/Gzip.h"

#include <zlib.h>

#include <string>

#include "platform/base/Errors.h"

namespace Gzip {

namespace {

// zlib's largest window, 15 bits, plus 16, which selects the gzip header and trailer in place of
// zlib's own.
constexpr int GzipWindowBits = 15 + 16;

std::string Describe(const z_stream& stream, int code) {
    if (stream.msg) return stream.msg;
    if (code == Z_BUF_ERROR) return "unexpected end of the compressed data";
    return "zlib error " + std::to_string(code);
}

} // namespace

std::vector<uint8_t> Compress(std::span<const uint8_t> bytes) {
    z_stream stream{};
    int code =
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) throw Base::IOException(Describe(stream, code));
    // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to reach
    // Z_STREAM_END.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    code = deflate(&stream, Z_FINISH);
    std::string error = code == Z_STREAM_END ? std::string() : Describe(stream, code);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (!error.empty()) throw Base::IOException(error);
    return out;
}

std::vector<uint8_t> Decompress(std::span<const uint8_t> bytes, size_t maxSize) {
    z_stream stream{};
    int code = inflateInit2(&stream, GzipWindowBits);
    if (code != Z_OK) throw Base::IOException(Describe(stream, code));
    // The trailer's length (modulo 2^32) is only a hint: the stream may be damaged or hold more members.
    size_t hint = bytes.size() * 4;
    // A gzip member takes at least 18 bytes, 10 of header and 8 of trailer; the last four hold the
    // length, lowest byte first.
    if (bytes.size() >= 18) {
        const uint8_t* t = bytes.data() + bytes.size() - 4;
        hint = static_cast<size_t>(t[0]) | static_cast<size_t>(t[1]) << 8 | static_cast<size_t>(t[2]) << 16 |
               static_cast<size_t>(t[3]) << 24;
    }
    std::vector<uint8_t> out;
    out.resize(std::min(maxSize, std::max<size_t>(hint, 4096)));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string error;
    while (true) {
        // With a hint of 0 and 10000 real bytes the buffer goes 4096, 8192, 16384, as far as
        // maxSize allows.
        if (stream.total_out == out.size()) {
            if (out.size() >= maxSize) {
                error = "the restored data is larger than " + std::to_string(maxSize) + " bytes";
                break;
            }
            out.resize(std::min(maxSize, out.size() * 2));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        code = inflate(&stream, Z_NO_FLUSH);
        if (code == Z_STREAM_END) break;
        if (code == Z_OK) continue;
        // A full buffer only asks for more room at the top of the loop; with room left,
        // Z_BUF_ERROR means the input ended early.
        if (code == Z_BUF_ERROR && stream.avail_out == 0) continue;
        error = Describe(stream, code);
        break;
    }
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (!error.empty()) throw Base::IOException(error);
    return out;
}

} // namespace Gzip
