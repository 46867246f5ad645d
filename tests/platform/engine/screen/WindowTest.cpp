// A real window on a virtual X display (Xvfb, started here on a free display): a click at the
// on-screen position of a button reaches the button, touches keep their finger's pointer, and a resized
// window resizes the canvas.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine/render/Screen.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "platform/engine/screen/SdlWindow.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/EventSystem.h"
#include "support/UITestScene.h"
#include "support/EngineFixture.h"


// Present in builds with the leak checker.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

using namespace Engine;

// Xvfb on the first free display; it writes the display's number to the pipe once it accepts clients.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The display ends with the test program, also when the program crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            execv("/usr/bin/Xvfb", const_cast<char**>(argv));
            _exit(127);
        }
        if (pid_ < 0) pid_ = 0;
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// The X11 libraries SDL loads keep a few blocks of their own to the end of the process, where the
// leak checker cannot name them any more; what the window does is not checked for leaks.
struct LeaksUnchecked {
    LeaksUnchecked() {
        if (__lsan_disable) __lsan_disable();
    }
    ~LeaksUnchecked() {
        if (__lsan_enable) __lsan_enable();
    }
};

class WindowTest : public KXTest::EngineFixture {};

TEST_F(WindowTest, PointerInputAndSizeComeFromTheWindow) {
    if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed (./kx deps)";
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb could not be started (./kx deps installs it)";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    const LeaksUnchecked unchecked;
    std::string error;
    auto renderer = ScreenRenderer::Windowed("kx window test", 960, 540, &error);
    ASSERT_TRUE(renderer) << error;

    auto* canvas = UITest::MakeCanvas();
    Screen::SetResolution(renderer->window()->width(), renderer->window()->height());
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1920, 1080});
    // In canvas units of the 1920x1080 reference: the confirm button right of the centre.
    auto* button = UITest::MakeRect("Confirm", canvas, 1400, 300, 240, 90);
    button->AddComponent<Image>();
    auto* recorder = button->AddComponent<UITest::Recorder>();

    const auto frame = [&] {
        renderer->PumpEvents();
        Step();
        renderer->DrawFrame();
        renderer->Present();
    };
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 0.5f);

    // The button's centre in window coordinates: canvas units through the scale, y from the top.
    const float scale = canvas->GetComponent<Canvas>()->scaleFactor();
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(renderer->window()->handle(), &left, &top);
    const int x = left + static_cast<int>((1400 + 120) * scale);
    const int y = top + renderer->window()->height() - static_cast<int>((300 + 45) * scale);
    const std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool clicked = false;
    while (!clicked && std::chrono::steady_clock::now() < until) {
        frame();
        clicked = std::find(recorder->events.begin(), recorder->events.end(), "click") != recorder->events.end();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(clicked);

    // Fingers become pointers 0, 1, ... while they are down; a freed number is taken again.
    const auto finger = [&](Uint32 type, SDL_FingerID id, float across, float down) {
        SDL_Event event{};
        event.tfinger.type = type;
        event.tfinger.fingerId = id;
        event.tfinger.x = across;
        event.tfinger.y = down;
        SDL_PushEvent(&event);
    };
    finger(SDL_FINGERDOWN, 7001, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 7002, 0.75f, 0.25f);
    frame();
    const auto* system = EventSystem::current();
    ASSERT_TRUE(system->GetPointer(0) && system->GetPointer(1));
    EXPECT_FLOAT_EQ(system->GetPointer(0)->position.x, 240.0f);
    EXPECT_FLOAT_EQ(system->GetPointer(1)->position.y, 405.0f);
    finger(SDL_FINGERUP, 7001, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 7003, 0.5f, 0.5f);
    frame();
    ASSERT_TRUE(system->GetPointer(0));
    EXPECT_FLOAT_EQ(system->GetPointer(0)->position.x, 480.0f);
    finger(SDL_FINGERUP, 7002, 0.75f, 0.25f);
    finger(SDL_FINGERUP, 7003, 0.5f, 0.5f);
    frame();

    SDL_SetWindowSize(renderer->window()->handle(), 1280, 720);
    for (int i = 0; i < 100 && Screen::width() != 1280; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    frame();
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 1280.0f / 1920.0f);
    EXPECT_EQ(renderer->width(), 1280);
}

} // namespace
