#pragma once
// What a downloader hands its callbacks, on the main thread.
#include <cstdint>
#include <string>

#include "platform/base/Export.h"

namespace PackSys {

struct KX_API DownloadProgressData {
    std::string PackageName;
    float Progress = 0;
    int32_t TotalDownloadCount = 0;
    int32_t CurrentDownloadCount = 0;
    int64_t TotalDownloadBytes = 0;
    int64_t CurrentDownloadBytes = 0;
};

enum class DownloadErrorKind {
    Network,      // no connection, reset, cut body, time-out
    HttpStatus,   // the server answered with an error status
    HashMismatch, // size or SHA-256 differ from the manifest
    Disk,         // the file could not be written (full disk, no permission)
    Encoding,     // the server answered in a Content-Encoding that was not asked for
};

KX_API const char* ToString(DownloadErrorKind kind);

// One failed attempt at one file; the downloader retries it while attempts remain.
struct KX_API DownloadErrorData {
    std::string PackageName;
    std::string FileName;
    std::string ErrorInfo;
    DownloadErrorKind Kind = DownloadErrorKind::Network;
};

} // namespace PackSys
