/*
 * Reports the progress of a GameUpdate on standard output by comparing its state at each call of
 * Look with what was seen last. Changes become lines with a time stamp; on a terminal, download
 * progress is redrawn in place instead. Such a progress line has no line break yet, which
 * progressOpen_ remembers, so Line calls Close before it prints.
 */
#include "Watcher.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "framework/ui/UILabel.h"
#include "platform/engine/io/PlayerPrefs.h"
#include "platform/engine/time/Time.h"

namespace {

constexpr double Mebibyte = 1048576.0;

const char* RoadName(GameUpdate::PackageRoad road) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // value added later.
    switch (road) {
    case GameUpdate::PackageRoad::EditorSimulation:
        return "editor simulation (InitLocal)";
    case GameUpdate::PackageRoad::Offline:
        return "offline (InitLocalOffline)";
    case GameUpdate::PackageRoad::Online:
        return "online (RunUpdateFlow)";
    case GameUpdate::PackageRoad::None:
        break;
    }
    return "none";
}

std::string RoadLine(const GameUpdate& launcher) {
    std::string line = std::string("road: ") + RoadName(launcher.packageRoad());
    // Only the online road is shown with a content root.
    if (launcher.packageRoad() != GameUpdate::PackageRoad::Online) return line;
    const bool gray = Engine::PlayerPrefs::GetInt("lastservergray", 0) == 1;
    return line + ", content root " + launcher.defaultHostServer +
           (gray ? " (\"gray\" of the lookup answer: preference lastservergray is 1)"
                 : " (\"cdn\" of the lookup answer)");
}

std::string Clock(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 gives "01:00" and not "00:60".
    // Minutes are not folded into hours: 3725 seconds give "62:05".
    const auto whole = static_cast<long long>(seconds + 0.5);
    return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

} // namespace

Watcher::~Watcher() {
    // Ends a progress line left open, so later output starts on a line of its own.
    Close();
}

void Watcher::Close() {
    if (!progressOpen_) return;
    std::cout << std::endl;
    progressOpen_ = false;
}

void Watcher::Line(const std::string& text) {
    Close();
    std::cout << fmt::format("[{:7.2f}s] ", Engine::Time::realtimeSinceStartup()) << text << std::endl;
}

void Watcher::Progress(const PackSys::DownloadProgressData& data) {
    const auto now = std::chrono::steady_clock::now();
    // The rate is an average since the first report of a package, and bytes already present in
    // that report do not count towards it. Another package starts a new measurement.
    if (data.PackageName != ratePackage_) {
        ratePackage_ = data.PackageName;
        rateStart_ = now;
        rateStartBytes_ = data.CurrentDownloadBytes;
    }
    const double seconds = std::chrono::duration<double>(now - rateStart_).count();
    // The first 0.05 seconds are too short for a useful rate and show "--:--". Later, 10 MiB
    // gained in 4 seconds give 2.50 MiB/s, and 30 MiB still to come give "00:12".
    const double rate =
        seconds > 0.05 ? static_cast<double>(data.CurrentDownloadBytes - rateStartBytes_) / seconds : 0;
    const std::string left =
        rate > 0 ? Clock(static_cast<double>(data.TotalDownloadBytes - data.CurrentDownloadBytes) / rate)
                 : "--:--";
    // The carriage return and the erase sequence clear the old text, so a shorter one leaves no
    // remains; without a line break the flush is needed to show it.
    std::cout << fmt::format("\r\033[K{}  {:.2f}/{:.2f} MiB  {}/{} files  {:.2f} MiB/s  {} left",
                             data.PackageName, data.CurrentDownloadBytes / Mebibyte,
                             data.TotalDownloadBytes / Mebibyte, data.CurrentDownloadCount,
                             data.TotalDownloadCount, rate / Mebibyte, left)
              << std::flush;
    progressOpen_ = true;
}

bool Watcher::Look(const GameUpdate& launcher) {
    bool changed = false;
    if (launcher.labUpdate) {
        const std::string shown = launcher.labUpdate->LabelText();
        // labelSeen_ tells a first look from an empty label, so even an empty first text is
        // reported.
        if (!labelSeen_ || shown != label_) {
            labelSeen_ = true;
            label_ = shown;
            changed = true;
            const bool counted = launcher.downloadProgress() && shown.starts_with("资源下载中");
            // Reached only when the label text has changed, so the progress line is redrawn no
            // more often than that.
            if (terminal_ && counted)
                Progress(*launcher.downloadProgress());
            else
                Line(shown);
        }
    }
    if (launcher.packageRoad() != road_) {
        road_ = launcher.packageRoad();
        Line(RoadLine(launcher));
        changed = true;
    }
    if (launcher.IsDownloadConfirmShown() != asking_) {
        // Follows the dialog in both directions: only its appearance prints the question, but its
        // disappearance counts as a change too.
        asking_ = !asking_;
        if (asking_ && launcher.labDownloadText) {
            std::string question = launcher.labDownloadText->LabelText();
            // Keeps a question of several lines on one output line.
            std::replace(question.begin(), question.end(), '\n', ' ');
            Line("question: " + question);
        }
        changed = true;
    }
    // The flag is not reset here, so a later failure in the same run prints nothing more.
    if (launcher.IsDownloadFailedShown() && !failed_) {
        failed_ = true;
        Line("download failed: the failed dialog is shown");
        changed = true;
    }
    if (launcher.GameEntered() && !entered_) {
        entered_ = true;
        Line("game entry: EnterGame()");
        changed = true;
    }
    // Stays true while a sequence is running, so a stretch without visible changes is not taken
    // for the end.
    return changed || launcher.IsStartSequenceRunning() || launcher.IsUpdateFlowRunning();
}
