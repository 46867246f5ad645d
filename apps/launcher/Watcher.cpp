/*
 * Compares the launcher's state with what was last seen, frame by frame, and prints only the
 * differences. Look drives everything: it sends status texts, questions and outcomes to Line, and
 * on a terminal sends download counts to Progress, which keeps one line redrawn in place. Line
 * calls Close first, so an ordinary line never lands on an open progress line. Progress keeps the
 * byte samples from which ProgressText works out rate and time left, and Close prints the final
 * totals. Look's result tells the caller whether the launcher is still busy.
 */
#include "Watcher.h"

#include <algorithm>

#include <fmt/format.h>

#include "framework/ui/UILabel.h"
#include "platform/engine/io/PlayerPrefs.h"
#include "platform/engine/time/Time.h"

namespace {

constexpr double Mebibyte = 1048576.0;
// The rate and the time left are those of the last few seconds, not of the whole download.
constexpr double RateWindow = 5.0;
// Without a new byte for this long, the line says it is waiting for the network.
constexpr double StallAfter = 3.0;
// How often a shown progress line is redrawn when nothing new arrives (its waiting time goes on).
constexpr double RedrawInterval = 0.5;

const char* RoadName(GameUpdate::PackageRoad road) {
    switch (road) {
    case GameUpdate::PackageRoad::EditorSimulation:
        return "editor simulation (the assets as they are, no packages)";
    case GameUpdate::PackageRoad::Offline:
        return "offline (the packages shipped in the app)";
    case GameUpdate::PackageRoad::Online:
        return "online (packages brought up to date from the content server)";
    case GameUpdate::PackageRoad::None:
        break;
    }
    return "none";
}

std::string RoadLine(const GameUpdate& launcher) {
    std::string line = std::string("road: ") + RoadName(launcher.packageRoad());
    if (launcher.packageRoad() != GameUpdate::PackageRoad::Online) return line;
    const bool gray = Engine::PlayerPrefs::GetInt("lastservergray", 0) == 1;
    return line + ", content root " + launcher.defaultHostServer +
           (gray ? " (\"gray\" of the lookup answer: preference lastservergray is 1)"
                 : " (\"cdn\" of the lookup answer)");
}

std::string Clock(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest second: 89.6 becomes 90 and prints as
    // 01:30. Minutes are not carried into hours, so 3700 seconds print as 61:40.
    const auto whole = static_cast<long long>(seconds + 0.5);
    return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

} // namespace

Watcher::~Watcher() {
    Close();
}

// Does nothing when no line is open, so it can be called at any time, as Line and the destructor
// do. An open line implies that progress_ has a value, because Look sets progress_ before it calls
// Progress.
void Watcher::Close() {
    if (!progressOpen_) return;
    progressOpen_ = false;
    endedPackage_ = progress_->PackageName;
    console_.EndProgress(ProgressText(*progress_, Engine::Time::realtimeSinceStartupAsDouble(), true));
}

void Watcher::Line(const std::string& text) {
    Close();
    console_.Line(fmt::format("[{:7.2f}s] ", Engine::Time::realtimeSinceStartup()) + text);
}

std::string Watcher::ProgressText(const PackSys::DownloadProgressData& data, double now, bool done) const {
    const std::string amount = fmt::format(
        "{}  {:.2f}/{:.2f} MiB  {}/{} files", data.PackageName, data.CurrentDownloadBytes / Mebibyte,
        data.TotalDownloadBytes / Mebibyte, data.CurrentDownloadCount, data.TotalDownloadCount);
    if (done) {
        // The closing line gives the average over the whole download, from rateStart_ on, and not
        // the rate of the last few seconds.
        const double seconds = now - rateStart_;
        const double bytes = static_cast<double>(data.CurrentDownloadBytes - rateStartBytes_);
        return amount + fmt::format("  in {:.1f} s, {:.2f} MiB/s", seconds,
                                    seconds > 0 ? bytes / seconds / Mebibyte : 0.0);
    }
    if (now - lastBytesAt_ >= StallAfter)
        return amount + fmt::format("  waiting for the network for {:.0f} s", now - lastBytesAt_);
    // Rate and time left come from the first and last sample kept. With 0 MiB at 0 s and 8 MiB at
    // 4 s the rate is 2 MiB/s, and 30 MiB still to come print as 00:15. A single sample, or
    // samples at most 0.05 s apart, give no usable rate, so the time left shows as --:--.
    const double span = recent_.empty() ? 0 : recent_.back().at - recent_.front().at;
    const double rate =
        span > 0.05 ? static_cast<double>(recent_.back().bytes - recent_.front().bytes) / span : 0;
    const std::string left =
        rate > 0 ? Clock(static_cast<double>(data.TotalDownloadBytes - data.CurrentDownloadBytes) / rate)
                 : "--:--";
    return amount + fmt::format("  {:.2f} MiB/s  {} left", rate / Mebibyte, left);
}

void Watcher::Progress(const PackSys::DownloadProgressData& data, double now) {
    // A new package starts its own measurement. Bytes already counted at this point go into
    // rateStartBytes_, so the closing average leaves them out.
    if (data.PackageName != ratePackage_) {
        ratePackage_ = data.PackageName;
        rateStart_ = now;
        rateStartBytes_ = data.CurrentDownloadBytes;
        recent_.clear();
        lastBytesAt_ = now;
    }
    // A sample is added only when the byte count differs. A redraw without new bytes leaves
    // lastBytesAt_ alone, which lets the waiting time grow.
    if (recent_.empty() || recent_.back().bytes != data.CurrentDownloadBytes) {
        recent_.push_back({now, data.CurrentDownloadBytes});
        lastBytesAt_ = now;
    }
    // The oldest sample kept is the last one at least a window old, so the window spans it fully.
    while (recent_.size() > 2 && now - recent_[1].at >= RateWindow)
        recent_.pop_front();
    console_.Progress(ProgressText(data, now, false));
    progressOpen_ = true;
    lastDraw_ = now;
}

bool Watcher::Look(const GameUpdate& launcher) {
    const double now = Engine::Time::realtimeSinceStartupAsDouble();
    const auto& latest = launcher.downloadProgress();
    // Each package's download ends its own line, with its own last numbers.
    if (progressOpen_ && latest && latest->PackageName != progress_->PackageName) Close();
    // Replaced only after the check above, since Close prints progress_ and must still find the
    // old package's numbers there.
    if (latest) progress_ = latest;
    // Both files and bytes must have reached their totals before the line is ended.
    if (progressOpen_ && progress_->CurrentDownloadCount == progress_->TotalDownloadCount &&
        progress_->CurrentDownloadBytes == progress_->TotalDownloadBytes)
        Close();
    bool changed = false;
    // After a failed entry nothing more happens: its error stays the last line, whatever the label shows late.
    if (launcher.labUpdate && !(entryEnded_ && launcher.GameEntryError())) {
        const std::string shown = launcher.labUpdate->LabelText();
        // labelSeen_ makes the first text count as new even when it is empty and so equals the
        // initial label_.
        if (!labelSeen_ || shown != label_) {
            labelSeen_ = true;
            label_ = shown;
            changed = true;
            const bool counted = progress_ && shown.starts_with("资源下载中");
            // A download's line is drawn once; a later count of the same download is already on it.
            if (console_.terminal() && counted) {
                if (progress_->PackageName != endedPackage_) Progress(*progress_, now);
            } else {
                Line(shown);
            }
        } else if (progressOpen_ && now - lastDraw_ >= RedrawInterval) {
            Progress(*progress_, now);
        }
    }
    if (launcher.packageRoad() != road_) {
        road_ = launcher.packageRoad();
        Line(RoadLine(launcher));
        changed = true;
    }
    if (launcher.IsDownloadConfirmShown() != asking_) {
        // The two values differ here, so flipping asking_ brings it level with the dialog. Only
        // the opening prints a question, but the closing counts as a change too.
        asking_ = !asking_;
        if (asking_ && launcher.labDownloadText) {
            std::string question = launcher.labDownloadText->LabelText();
            // The dialog's text may have several lines; joined by spaces it stays one printed
            // line.
            std::replace(question.begin(), question.end(), '\n', ' ');
            Line("question: " + question);
        }
        changed = true;
    }
    // failed_ is not reset, so the failure is told once per run.
    if (launcher.IsDownloadFailedShown() && !failed_) {
        failed_ = true;
        Line("download failed: the failed dialog is shown");
        changed = true;
    }
    if (launcher.GameEntered() && !launcher.IsGameEntryRunning() && !entryEnded_) {
        entryEnded_ = true;
        Line(launcher.GameEntryError() ? "game entry failed: " + *launcher.GameEntryError()
                                       : "game entry: the game's code is loaded and started");
        changed = true;
    }
    // A running sequence, update or game entry counts as a change even when nothing was printed,
    // so a long silent step does not make the launcher look settled.
    return changed || launcher.IsStartSequenceRunning() || launcher.IsUpdateFlowRunning() ||
           launcher.IsGameEntryRunning();
}
