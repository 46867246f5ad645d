/*
 * Turns the window and screenshot options into one renderer and a list of pictures sorted by time.
 * AddOptions has to run before the command line is parsed and Start after it; then AfterFrame
 * draws and writes what is due, and Finish writes the rest from a last drawing. The three share
 * the cursor next_, the first picture not yet tried, so a picture is never written twice.
 */
#include "ScreenOutput.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "platform/engine/time/Time.h"

void ScreenOutput::AddOptions(CLI::App& app) {
    app.add_flag("--window", window_, "show the launcher in a resizable window; closing it quits");
    // Repeatable, whatever the app's policy for repeated options is.
    auto* shot = app.add_option("--screenshot", files_, "write a PNG of the screen to FILE (with --at; repeatable)")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* at = app.add_option("--at", times_, "seconds after start for the --screenshot of the same place")
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                   ->check(CLI::NonNegativeNumber);
    shot->needs(at);
    at->needs(shot);
}

bool ScreenOutput::Start(std::function<void(const std::string&)> print) {
    print_ = std::move(print);
    if (files_.size() != times_.size()) {
        std::cerr << "kx-launcher: every --screenshot needs its --at\n";
        return false;
    }
    for (std::size_t i = 0; i < files_.size(); ++i)
        shots_.push_back({files_[i], times_[i]});
    // next_ only moves forward, so the times must ascend. The stable sort keeps pictures of equal
    // time in command-line order.
    std::stable_sort(shots_.begin(), shots_.end(), [](const Shot& a, const Shot& b) { return a.at < b.at; });
    if (window_) {
        std::string error;
        renderer_ = Engine::ScreenRenderer::Windowed("KX", 1280, 720, &error);
        if (!renderer_) std::cerr << "kx-launcher: no window can be opened: " << error << "\n";
        return renderer_ != nullptr;
    }
    if (!shots_.empty()) renderer_ = Engine::ScreenRenderer::Headless(1920, 1080);
    return true;
}

bool ScreenOutput::AfterFrame() {
    if (!renderer_) return true;
    const double seconds = Engine::Time::realtimeSinceStartupAsDouble();
    if (!renderer_->PumpEvents()) return false;
    const bool due = next_ < shots_.size() && seconds >= shots_[next_].at;
    // Headless, a picture is drawn only when one is written.
    if (!window_ && !due) return true;
    renderer_->DrawFrame();
    WriteDue(seconds);
    renderer_->Present();
    return true;
}

void ScreenOutput::Finish() {
    if (!renderer_ || next_ >= shots_.size()) return;
    renderer_->DrawFrame();
    // Infinity is at or past any time --at can give, so the pictures left over all show this one
    // drawing.
    WriteDue(std::numeric_limits<double>::infinity());
}

void ScreenOutput::WriteDue(double seconds) {
    // The cursor moves on even when a save fails, so a failed file is reported once and not tried
    // again.
    for (; next_ < shots_.size() && seconds >= shots_[next_].at; ++next_) {
        const bool written = renderer_->SavePng(shots_[next_].file);
        print_((written ? "screenshot: " : "screenshot failed: ") + shots_[next_].file);
    }
}
