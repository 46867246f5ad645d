#pragma once
// What kx-launcher prints while it runs: each text the status label shows, once, frame by frame; the
// package road with the content root it chose; the download question; and, on a terminal, the
// download as one progress line (bytes, files, rate, time left) redrawn in place of the status lines
// that count it.
#include <chrono>
#include <optional>
#include <string>

#include "launcher/GameUpdate.h"

class Watcher {
public:
    explicit Watcher(bool terminal) : terminal_(terminal) {}
    ~Watcher();

    // Looks at the launcher after a frame; tells whether anything it prints changed.
    bool Look(const GameUpdate& launcher);
    // Ends a progress line that is still open.
    void Close();

private:
    void Line(const std::string& text);
    void Progress(const PackSys::DownloadProgressData& data);

    bool terminal_;
    bool progressOpen_ = false;
    std::string label_;
    bool labelSeen_ = false;
    GameUpdate::PackageRoad road_ = GameUpdate::PackageRoad::None;
    bool asking_ = false;
    bool failed_ = false;
    bool entered_ = false;
    std::optional<PackSys::DownloadProgressData> progress_;
    // Where the rate of the running package's download is measured from.
    std::string ratePackage_;
    std::chrono::steady_clock::time_point rateStart_;
    std::int64_t rateStartBytes_ = 0;
};
