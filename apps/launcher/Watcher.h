#pragma once
// What kx-launcher prints while it runs: each text the status label shows, once, frame by frame; the
// package road with the content root it chose; the download question; how the game entry ended; and,
// on a terminal, the download as one progress line (bytes, files, rate and time left over the last few
// seconds, or how long it has waited for the network) redrawn in place of the status lines that count it,
// with a last redraw of the true totals when the download ends.
#include <deque>
#include <optional>
#include <string>

#include "Console.h"
#include "launcher/GameUpdate.h"

class Watcher {
public:
    explicit Watcher(Console& console) : console_(console) {}
    ~Watcher();

    // Looks at the launcher after a frame; tells whether anything it prints changed.
    bool Look(const GameUpdate& launcher);
    // Prints a line of its own, stamped like the others.
    void Line(const std::string& text);
    // Ends a progress line that is still open, with the last progress seen.
    void Close();

private:
    struct Sample {
        double at;
        std::int64_t bytes;
    };

    void Progress(const PackSys::DownloadProgressData& data, double now);
    std::string ProgressText(const PackSys::DownloadProgressData& data, double now, bool done) const;

    Console& console_;
    bool progressOpen_ = false;
    double lastDraw_ = 0;
    std::string label_;
    bool labelSeen_ = false;
    GameUpdate::PackageRoad road_ = GameUpdate::PackageRoad::None;
    bool asking_ = false;
    bool failed_ = false;
    bool entryEnded_ = false;
    std::optional<PackSys::DownloadProgressData> progress_;
    // The package whose download line was ended last.
    std::string endedPackage_;
    // The running package's download: when it started, its recent byte counts, and when bytes last came.
    std::string ratePackage_;
    double rateStart_ = 0;
    std::int64_t rateStartBytes_ = 0;
    std::deque<Sample> recent_;
    double lastBytesAt_ = 0;
};
