#pragma once
// What the launcher shows: with --window a resizable window that is drawn every frame and whose
// closing quits; with --screenshot FILE --at SECONDS (repeatable, in pairs) PNG pictures of what is
// drawn at those times, in a window or headless (SDL's software renderer, 1920x1080). Screenshots do
// not lengthen a run: one whose time the run does not reach shows the run's last frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/engine/screen/ScreenRenderer.h"

class ScreenOutput {
public:
    void AddOptions(CLI::App& app);
    // Opens the window or the headless picture, as the options ask; false (with the reason printed) when
    // the window cannot be opened. Each screenshot written (or not) is told through `print`.
    bool Start(std::function<void(const std::string&)> print);
    // After each frame: window events, drawing, the screenshots due by now (real time since start).
    // False once the window was closed.
    bool AfterFrame();
    // After the last frame: writes the screenshots still owed.
    void Finish();
    // Whether the run goes on although the launcher settled: while the window is open.
    bool keepsRunning() const { return renderer_ && window_; }

private:
    void WriteDue(double seconds);

    struct Shot {
        std::string file;
        double at;
    };

    bool window_ = false;
    std::function<void(const std::string&)> print_;
    std::vector<std::string> files_;
    std::vector<double> times_;
    std::vector<Shot> shots_;
    std::size_t next_ = 0;
    std::unique_ptr<Engine::ScreenRenderer> renderer_;
};
