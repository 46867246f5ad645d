/*
 * Maps a request target to a file below the root and answers with the whole file or one range of
 * it. Serve decodes and checks the path, opens the file, builds the validators from the open
 * descriptor and lets ParseRange choose between whole, part and 416. The data is sent later, by a
 * content provider that the library calls after Serve has returned and that shares ownership of
 * the descriptor. Size, validators and data thus belong to the same open file, even if its name is
 * given to another one meanwhile.
 */
#include "StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <array>
#include <charconv>
#include <ctime>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;

// The path of a request target, percent escapes decoded; none for an invalid or NUL escape.
std::optional<std::string> DecodedPath(const std::string& target) {
    // The query is cut off before decoding, so an escaped "%3F" stays part of the file name.
    const std::string raw = target.substr(0, target.find('?'));
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            path += raw[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must lie inside the text: a target that ends in "%4" is refused.
        if (i + 2 >= raw.size()) return std::nullopt;
        const auto [end, error] = std::from_chars(raw.data() + i + 1, raw.data() + i + 3, value, 16);
        // The end must lie behind both digits, so "%4G", where parsing stops after the 4, is
        // refused, while "%20" yields 32, a space. A NUL would end the name early in the call to
        // open.
        if (error != std::errc() || end != raw.data() + i + 3 || value == 0) return std::nullopt;
        path += static_cast<char>(value);
        i += 2;
    }
    return path;
}

std::string HttpDate(std::time_t time) {
    std::tm utc{};
    // gmtime_r fills the caller's own structure, so requests on different threads do not share a
    // result.
    gmtime_r(&time, &utc);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text.data();
}

std::string ContentType(const fs::path& file) {
    // The comparison is case-sensitive: ".PNG" falls through to the general binary type.
    const std::string extension = file.extension().string();
    if (extension == ".json") return "application/json";
    if (extension == ".txt" || extension == ".version") return "text/plain; charset=utf-8";
    if (extension == ".html") return "text/html; charset=utf-8";
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    return "application/octet-stream";
}

// An offset and a count, not two offsets: the last byte is first + length - 1.
struct Span {
    std::uint64_t first;
    std::uint64_t length;
};

// ParseRange fills the span only when it returns Part; for the other two answers it stays as the
// caller set it.
enum class RangeAnswer { Whole, Part, Unsatisfiable };

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range. Another unit, or several ranges, are served whole, as
// RFC 9110 allows; a "bytes=" range that cannot be read is unsatisfiable, as common CDNs answer it.
RangeAnswer ParseRange(const std::string& header, std::uint64_t size, Span& span) {
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit) || header.find(',') != std::string::npos) return RangeAnswer::Whole;
    const std::string_view byteRange = std::string_view(header).substr(unit.size());
    const auto dash = byteRange.find('-');
    if (dash == std::string_view::npos) return RangeAnswer::Unsatisfiable;
    // Accepts nothing but digits over the full text: an empty text, a sign, a trailing space or an
    // overflow fails.
    auto number = [](std::string_view text, std::uint64_t& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    std::uint64_t first = 0, last = 0;
    const std::string_view from = byteRange.substr(0, dash), to = byteRange.substr(dash + 1);
    if (from.empty()) {
        if (!number(to, last)) return RangeAnswer::Unsatisfiable;
        if (last == 0 || size == 0) return RangeAnswer::Unsatisfiable;
        // A suffix longer than the file means the whole file, and the minimum keeps the
        // subtraction from wrapping: "bytes=-500" gives first 500 and length 500 for 1000 bytes,
        // but first 0 and length 200 for 200 bytes.
        span = {size - std::min(last, size), std::min(last, size)};
        return RangeAnswer::Part;
    }
    if (!number(from, first)) return RangeAnswer::Unsatisfiable;
    if (to.empty())
        last = size == 0 ? 0 : size - 1;
    else if (!number(to, last) || last < first)
        return RangeAnswer::Unsatisfiable;
    // Also turns away every range of an empty file, so size - 1 below cannot wrap. For 1000 bytes,
    // "bytes=900-2000" is clipped to last 999 and length 100.
    if (first >= size) return RangeAnswer::Unsatisfiable;
    last = std::min(last, size - 1);
    span = {first, last - first + 1};
    return RangeAnswer::Part;
}

// Sole owner of a descriptor; a copy would close the same number twice.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

void Plain(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

} // namespace

// Symbolic links in the root are resolved once, here, and not for each request.
StaticFiles::StaticFiles(fs::path root, std::string prefix)
    : root_(fs::weakly_canonical(std::move(root))), prefix_(std::move(prefix)) {}

void StaticFiles::Serve(const httplib::Request& request, httplib::Response& response) const {
    const auto path = DecodedPath(request.target);
    if (!path || !path->starts_with(prefix_ + "/")) return Plain(response, 400, "bad request target");
    // Normalized after decoding, so "%2e%2e" counts as "..". Inner steps cancel out ("a/../b"
    // becomes "b"), and a ".." that cannot be cancelled ends up at the front, where the next test
    // finds it.
    const fs::path relative = fs::path(path->substr(prefix_.size() + 1)).lexically_normal();
    // An absolute path would replace root_ when joined to it: "/content//etc/x" leaves "/etc/x".
    // The test for empty comes first because begin() of an empty path must not be dereferenced.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return Plain(response, 400, "bad request target");
    const fs::path file = root_ / relative;

    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) return Plain(response, 404, "not found");
    // From here on the descriptor has an owner, so each early return closes it.
    auto open = std::make_shared<OpenFile>(fd);
    // A directory can be opened for reading too, so the file type is checked separately.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Plain(response, 404, "not found");

    const auto size = static_cast<std::uint64_t>(info.st_size);
    const auto nanoseconds =
        static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    char etag[64];
    // Modification time in nanoseconds and size, both in hexadecimal: a change of either gives
    // another tag.
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(nanoseconds),
                  static_cast<unsigned long long>(size));
    const std::string lastModified = HttpDate(info.st_mtim.tv_sec);
    response.set_header("ETag", etag);
    response.set_header("Last-Modified", lastModified);
    response.set_header("Accept-Ranges", "bytes");

    Span span{0, size};
    RangeAnswer answer = RangeAnswer::Whole;
    if (request.has_header("Range")) {
        // Without If-Range this is empty and the range applies. The date is compared as text, so a
        // later date than the file's does not match either.
        const std::string validator = request.get_header_value("If-Range");
        // A range of another version of the file would splice two versions: send it whole instead.
        if (validator.empty() || validator == etag || validator == lastModified)
            answer = ParseRange(request.get_header_value("Range"), size, span);
    }
    if (answer == RangeAnswer::Unsatisfiable) {
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return Plain(response, 416, "range not satisfiable");
    }
    if (answer == RangeAnswer::Part) {
        response.status = 206;
        // Both ends are inclusive: first 900 and length 100 of 1000 bytes read "bytes
        // 900-999/1000".
        response.set_header("Content-Range", "bytes " + std::to_string(span.first) + "-" +
                                                 std::to_string(span.first + span.length - 1) + "/" +
                                                 std::to_string(size));
    } else {
        response.status = 200;
    }
    const std::uint64_t base = span.first;
    // The provider captures by value, since the locals of Serve are gone when it runs; its copy of
    // open keeps the file open until then.
    response.set_content_provider(
        static_cast<std::size_t>(span.length), ContentType(file),
        [open, base](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // One buffer per call, whatever the file's size: memory stays flat under large downloads.
            std::array<char, 64 * 1024> buffer;
            // The library counts offset from the start of the answer, so base moves it to the
            // place in the file. With base 900, offset 50 reads from byte 950.
            const ssize_t n = ::pread(open->fd(), buffer.data(), std::min(length, buffer.size()),
                                      static_cast<off_t>(base + offset));
            // Reading nothing means the file has become shorter than announced; false breaks off
            // the answer, as its promised length can no longer be met.
            return n > 0 && sink.write(buffer.data(), static_cast<std::size_t>(n));
        });
}
