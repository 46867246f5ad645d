/*
 * Writes the facts of a native crash as a small line-based text file and parses such a file back
 * into a CrashRecord. The writing half runs inside the signal handler, so it uses only stack
 * buffers and plain system calls; the reading half uses streams and strings and belongs in normal
 * code. Each line starts with a word that names its content: first the facts, then the frames,
 * then the modules those frames refer to by index, then "end". Both halves must change together,
 * since the reader depends on these words and their order.
 */
#include "crash/internal/CrashFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace CrashInternal {

namespace {

// The reader compares the whole first line with this and refuses a file that differs.
constexpr const char* kHeader = "KXCRASH 1";
// Limit for reading only: a larger file is rejected before any of it is parsed.
constexpr std::size_t kMaxFileBytes = 256 * 1024;

// Formats into a fixed buffer and writes it out when full: no heap, no stdio.
class SignalSafeWriter {
public:
    explicit SignalSafeWriter(int fd) : fd_(fd) {}
    // Sends out what is still buffered, so the writer must go out of scope before the descriptor
    // is synced and closed. It doesn't close the descriptor itself.
    ~SignalSafeWriter() { Flush(); }

    void Text(const char* text) {
        while (*text)
            Char(*text++);
    }
    void Decimal(std::int64_t value) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating as unsigned also works for the smallest int64, whose magnitude, 2^63, doesn't
        // fit the signed type.
        std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        // Digits come out lowest first and are then written backwards: 120 is stored as 0, 2, 1.
        // The loop runs at least once, so zero gives "0".
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative) Char('-');
        while (n)
            Char(digits[--n]);
    }
    void Hex(std::uint64_t value) {
        Text("0x");
        // Sixteen digits of four bits each hold any 64-bit value.
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value);
        while (n)
            Char(digits[--n]);
    }
    void Byte(std::uint8_t value) {
        Char("0123456789abcdef"[value >> 4]);
        Char("0123456789abcdef"[value & 15]);
    }
    // Line breaks inside a path or text would end its line early.
    void Path(const char* path) {
        for (; *path; ++path)
            Char(*path == '\n' || *path == '\r' ? '?' : *path);
    }
    void Char(char c) {
        if (used_ == sizeof(buffer_)) Flush();
        buffer_[used_++] = c;
    }
    // Continues after a short write and retries when a signal interrupts it. On any other failure
    // the rest of the buffer is dropped, and `used_` is reset either way, so Char always finds
    // room.
    void Flush() {
        std::size_t done = 0;
        while (done < used_) {
            const auto n = ::write(fd_, buffer_ + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }

private:
    int fd_;
    char buffer_[512];
    std::size_t used_ = 0;
};

// Accepts a number only if it fills the whole word: "0x1f" gives 31, while "12ab", "-" and an
// empty word give nothing. The "-" placeholders of a frame without a module therefore read as
// absent.
std::optional<std::uint64_t> Number(const std::string& text) {
    std::uint64_t value = 0;
    const bool hex = text.starts_with("0x");
    const char* begin = text.data() + (hex ? 2 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, hex ? 16 : 10);
    if (error != std::errc() || end != text.data() + text.size() || begin == end) return std::nullopt;
    return value;
}

void WriteFacts(SignalSafeWriter& out, const CrashFacts& facts) {
    out.Text(kHeader);
    out.Text("\ntime ");
    out.Decimal(facts.time);
    out.Text("\nsignal ");
    out.Decimal(facts.signal);
    out.Text("\ncode ");
    out.Decimal(facts.code);
    out.Text("\naddress ");
    out.Hex(facts.faultAddress);
    out.Text("\nthread ");
    out.Decimal(facts.thread);
    out.Text("\nrole ");
    out.Path(facts.roleName);
    out.Text("\naccount ");
    out.Path(facts.account);
    out.Char('\n');
}

// Each frame names its module by its index among the modules the frames use, in order of first use.
// Returns how many of `used` it filled.
int WriteFrames(SignalSafeWriter& out, const CrashFacts& facts, const ModuleTable* modules,
                const Module* (&used)[kMaxFrames]) {
    int usedCount = 0;
    for (int i = 0; i < facts.frameCount; ++i) {
        const auto address = facts.frames[i];
        const Module* module = modules ? FindModule(*modules, address) : nullptr;
        int index = -1;
        // Frames in modules A, B, A get the indexes 0, 1, 0. Each frame adds at most one module,
        // so `used` can't overflow while frameCount stays within kMaxFrames.
        for (int m = 0; m < usedCount && module; ++m)
            if (used[m] == module) index = m;
        if (module && index < 0) {
            index = usedCount;
            used[usedCount++] = module;
        }
        out.Text("frame ");
        out.Hex(address);
        if (module) {
            out.Char(' ');
            out.Decimal(index);
            out.Char(' ');
            // Subtracting the load bias gives the image's own address: 0x7f0000001a20 with bias
            // 0x7f0000000000 becomes 0x1a20.
            out.Hex(address - module->bias);
        } else {
            out.Text(" - -");
        }
        out.Char('\n');
    }
    return usedCount;
}

void WriteModules(SignalSafeWriter& out, const Module* const* used, int usedCount) {
    for (int m = 0; m < usedCount; ++m) {
        out.Text("module ");
        out.Decimal(m);
        out.Char(' ');
        // The placeholder keeps the build id a word of its own; without it the reader would take
        // the path for the id.
        if (used[m]->buildIdSize == 0) out.Char('-');
        for (int b = 0; b < used[m]->buildIdSize; ++b)
            out.Byte(used[m]->buildId[b]);
        out.Char(' ');
        out.Path(used[m]->path);
        out.Char('\n');
    }
}

} // namespace

bool WriteCrashFile(const char* path, const CrashFacts& facts, const ModuleTable* modules) noexcept {
    // O_EXCL makes the open fail if the file already exists, so an earlier crash file is never
    // overwritten.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    {
        // Written in this order so that a file cut short (a second fault while walking the frames) still
        // says what happened.
        SignalSafeWriter out(fd);
        WriteFacts(out, facts);
        // Hands the facts to the kernel before the frames are looked up; left in the buffer, they
        // would be lost with a second fault.
        out.Flush();
        const Module* used[kMaxFrames]{};
        const int usedCount = WriteFrames(out, facts, modules, used);
        WriteModules(out, used, usedCount);
        out.Text("end\n");
    }
    ::fsync(fd);
    ::close(fd);
    return true;
}

std::optional<CrashRecord> ReadCrashFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes || ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return std::nullopt;

    CrashRecord record;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        // For "role Ann Lee" the text starts at position 5, giving "Ann Lee". The min keeps substr
        // in range when the line is just the word.
        if (name == "role" || name == "account") {
            // The rest of the line, spaces and all.
            (name == "role" ? record.roleName : record.account) = line.substr(std::min(line.size(), name.size() + 1));
            continue;
        }
        // Only this line marks the record complete; a file that was cut short is still returned
        // with what it holds.
        if (name == "end") {
            record.complete = true;
            break;
        }
        std::string first;
        words >> first;
        const auto value = Number(first);
        if (name == "time" && value) record.time = static_cast<std::int64_t>(*value);
        else if (name == "signal" && value) record.signal = static_cast<int>(*value);
        else if (name == "code" && value) record.code = static_cast<int>(*value);
        else if (name == "address" && value) record.faultAddress = *value;
        else if (name == "thread" && value) record.thread = static_cast<long>(*value);
        else if (name == "frame" && value && record.frames.size() < kMaxFrames) {
            std::string module, offset;
            words >> module >> offset;
            CrashFrame frame{.address = *value};
            const auto index = Number(module);
            const auto own = Number(offset);
            // The bound is checked before the index is narrowed to int.
            if (index && own && *index < kMaxFrames) {
                frame.module = static_cast<int>(*index);
                frame.offset = *own;
            }
            record.frames.push_back(frame);
        } else if (name == "module" && value && *value == record.modules.size()) {
            // A module line counts only if its index is the next free position, so a frame's index
            // can be used directly on `record.modules`.
            CrashModule module;
            words >> module.buildId;
            if (module.buildId == "-") module.buildId.clear();
            // Skips the separating space, then takes the rest of the line, as a path may contain
            // spaces.
            std::getline(words >> std::ws, module.path);
            record.modules.push_back(std::move(module));
        }
    }
    // Frames precede modules in the file, so their indexes can be checked only now. If a cut file
    // has a frame in module 2 but only modules 0 and 1, that frame gets -1.
    for (auto& frame : record.frames)
        if (frame.module >= static_cast<int>(record.modules.size())) frame.module = -1;
    return record;
}

} // namespace CrashInternal
