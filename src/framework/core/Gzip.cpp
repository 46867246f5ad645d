#include "framework/core/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"

namespace KX::Gzip {

namespace {

constexpr std::size_t MaxOutput = std::numeric_limits<std::int32_t>::max();

class Inflater {
public:
    Inflater() {
        if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream stream{};
};

// The size the trailer announces, as a first guess for the output: a guess only, since the trailer is
// checked at the end, so it is trusted no further than a generous ratio over the input.
std::size_t ExpectedSize(std::span<const std::uint8_t> input) {
    if (input.size() < 18) return 0;
    const auto* t = input.data() + input.size() - 4;
    const std::size_t announced = t[0] | t[1] << 8 | t[2] << 16 | static_cast<std::size_t>(t[3]) << 24;
    return std::min(announced, input.size() * 64 + 65536);
}

} // namespace

std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> input) {
    Inflater inflater;
    z_stream& zs = inflater.stream;
    std::vector<std::uint8_t> out(std::max<std::size_t>(ExpectedSize(input), 256));
    std::size_t produced = 0;
    const std::uint8_t* next = input.data();
    std::size_t left = input.size();
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= MaxOutput) throw Base::IOException("gzip: decompressed data larger than 2 GiB");
            out.resize(std::min(out.size() * 2, MaxOutput));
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
    return out;
}

} // namespace KX::Gzip
