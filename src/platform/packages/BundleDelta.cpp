#include "platform/packages/BundleDelta.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>

#include "platform/base/Errors.h"
#include "platform/packages/FileIO.h"

namespace PackSys {

namespace {

// Patch-from needs a window that reaches from the end of the target back to the start of the base.
int WindowLogFor(uint64_t base, uint64_t target) {
    const uint64_t reach = std::max<uint64_t>(base + target, 1);
    const int log = static_cast<int>(std::bit_width(reach - 1));
    const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
    return std::clamp(log, bounds.lowerBound, bounds.upperBound);
}

// A read-only or writable mapping of a whole file, unmapped and closed on every path.
class MappedFile {
public:
    ~MappedFile() {
        if (data_ && data_ != MAP_FAILED) ::munmap(data_, size_);
        if (fd_ >= 0) ::close(fd_);
    }

    std::string OpenForReading(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return "cannot open " + path.string() + ": " + SystemErrorText(errno);
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return "cannot read " + path.string() + ": " + SystemErrorText(errno);
        size_ = static_cast<size_t>(info.st_size);
        return Map(path, PROT_READ, MAP_PRIVATE);
    }

    std::string CreateForWriting(const std::filesystem::path& path, uint64_t size) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) return "cannot write " + path.string() + ": " + SystemErrorText(errno);
        size_ = static_cast<size_t>(size);
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
            return "cannot size " + path.string() + ": " + SystemErrorText(errno);
        return Map(path, PROT_READ | PROT_WRITE, MAP_SHARED);
    }

    std::string Flush(const std::filesystem::path& path) {
        if (size_ > 0 && ::msync(data_, size_, MS_SYNC) != 0)
            return "cannot write " + path.string() + ": " + SystemErrorText(errno);
        if (::fsync(fd_) != 0) return "cannot flush " + path.string() + ": " + SystemErrorText(errno);
        return {};
    }

    uint8_t* Data() const { return size_ > 0 ? static_cast<uint8_t*>(data_) : nullptr; }
    size_t Size() const { return size_; }

private:
    std::string Map(const std::filesystem::path& path, int protection, int flags) {
        if (size_ == 0) return {};
        data_ = ::mmap(nullptr, size_, protection, flags, fd_, 0);
        if (data_ == MAP_FAILED) return "cannot map " + path.string() + ": " + SystemErrorText(errno);
        return {};
    }

    int fd_ = -1;
    void* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace

std::vector<uint8_t> MakeBundleDelta(std::span<const uint8_t> base, std::span<const uint8_t> target) {
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (!context) throw std::bad_alloc();
    auto check = [](size_t code) {
        if (ZSTD_isError(code)) throw Base::IOException(std::string("zstd: ") + ZSTD_getErrorName(code));
    };
    // Level 19 with long-distance matching: the changed bytes cost what they cost, every unchanged run of
    // the old bundle becomes one match however far away it moved.
    check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 19));
    check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, WindowLogFor(base.size(), target.size())));
    check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_enableLongDistanceMatching, 1));
    check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1));
    check(ZSTD_CCtx_setPledgedSrcSize(context.get(), target.size()));
    check(ZSTD_CCtx_refPrefix(context.get(), base.data(), base.size()));
    std::vector<uint8_t> delta(ZSTD_compressBound(target.size()));
    const size_t size =
        ZSTD_compress2(context.get(), delta.data(), delta.size(), target.data(), target.size());
    check(size);
    delta.resize(size);
    return delta;
}

std::string ApplyBundleDelta(const std::filesystem::path& base, const std::filesystem::path& delta,
                             const std::filesystem::path& output, uint64_t outputSize) {
    MappedFile baseFile, deltaFile, outputFile;
    if (auto error = baseFile.OpenForReading(base); !error.empty()) return error;
    if (auto error = deltaFile.OpenForReading(delta); !error.empty()) return error;
    const auto declared = ZSTD_getFrameContentSize(deltaFile.Data(), deltaFile.Size());
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN || declared != outputSize)
        return "the delta does not make a file of " + std::to_string(outputSize) + " bytes";
    if (auto error = outputFile.CreateForWriting(output, outputSize); !error.empty()) return error;

    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context) return "out of memory";
    // The whole output is one mapped buffer, so the decoder keeps no window of its own however far back
    // the frame refers; the window log only has to be allowed.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax,
                           ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound);
    size_t code = ZSTD_DCtx_refPrefix(context.get(), baseFile.Data(), baseFile.Size());
    if (!ZSTD_isError(code))
        code = ZSTD_decompressDCtx(context.get(), outputFile.Data(), outputFile.Size(), deltaFile.Data(),
                                   deltaFile.Size());
    if (ZSTD_isError(code)) return std::string("the delta cannot be applied: ") + ZSTD_getErrorName(code);
    if (code != outputSize) return "the delta made " + std::to_string(code) + " bytes, not " + std::to_string(outputSize);
    return outputFile.Flush(output);
}

} // namespace PackSys
