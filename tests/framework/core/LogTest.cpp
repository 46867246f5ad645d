/*
 * Checks the text and level of log lines, and the debug helper that times work and runs inspectors
 * over registered objects. The fixture captures what is logged and supplies a clock moved by hand,
 * so timings come out exact. Watch output depends on call order: timing must be switched on before
 * the watch is started and stopped.
 */
#include <gtest/gtest.h>

#include "framework/core/GameDebug.h"
#include "framework/core/Log.h"
#include "support/EngineFixture.h"

using namespace KX;
using Engine::LogType;

class LogTest : public KXTest::EngineFixture {};

TEST_F(LogTest, LinesAreNameColonMessageAtTheirLevel) {
    Log::defaultLog().Warning("x");
    auto custom = Log::Create("N");
    custom->Info("i");
    custom->Error("e");
    custom->Todo("t");
    const auto lines = log().Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].message, "Default:x");
    EXPECT_EQ(lines[0].type, LogType::Warning);
    EXPECT_EQ(lines[1].message, "N:i");
    EXPECT_EQ(lines[1].type, LogType::Log);
    EXPECT_EQ(lines[2].message, "N:e");
    EXPECT_EQ(lines[2].type, LogType::Error);
    EXPECT_FALSE(lines[2].stackTrace.empty());
    EXPECT_EQ(lines[3].message, "N:<color=#ffff00> t</color>");
    EXPECT_EQ(lines[3].type, LogType::Log);
}

// The log keeps the caller's config object rather than a copy, so a flag flipped after creation
// takes effect on the next call. A config built directly has its flags off, unlike the one a log
// gets when none is passed.
TEST_F(LogTest, ConfigIsSharedAndConstructedConfigIsSilent) {
    auto config = std::make_shared<LogConfig>();
    auto quiet = Log::Create("Q", config);
    quiet->Info("a");
    quiet->Warning("b");
    quiet->Error("c");
    quiet->Todo("d");
    EXPECT_TRUE(log().Lines().empty());
    config->showWarning = true;
    quiet->Warning("now");
    EXPECT_EQ(log().Messages(), std::vector<std::string>{"Q:now"});
    EXPECT_NE(LogConfig::Default(), LogConfig::Default());
}

TEST_F(LogTest, StopWatchWritesTheTimingLineAndSkipsPausedTime) {
    GameDebug debug;
    debug.Init({});
    // Timing has not been switched on yet, so this start and stop must leave no line.
    debug.StartWatch();
    debug.StopWatch("off");
    EXPECT_TRUE(log().Lines().empty());

    debug.SetWatchTime(true);
    debug.StartWatch();
    // One second before the pause and half a second after the resume make 1500 ms; the 5 seconds
    // in between must not count.
    clock().Advance(1.0);
    debug.PauseWatch();
    clock().Advance(5.0);
    debug.ResumeWatch();
    clock().Advance(0.5);
    debug.StopWatch("load");
    EXPECT_EQ(log().Messages(LogType::Error),
              std::vector<std::string>{"<color=#ffff00>load: 1500    00:00:01.5000000 </color>"});
}

TEST_F(LogTest, StopWatchSpanShowsDaysAndOmitsAZeroFraction) {
    GameDebug debug;
    debug.Init({});
    debug.SetWatchTime(true);
    debug.StartWatch();
    // 90061 = 86400 + 3600 + 60 + 1, one of each unit, so a day, hour, minute or second put in the
    // wrong place would show up.
    clock().Advance(90061.0);
    debug.StopWatch("long");
    EXPECT_EQ(log().Messages(),
              std::vector<std::string>{"<color=#ffff00>long: 90061000    1.01:01:01 </color>"});
}

namespace {
struct Enemy {
    int hp = 3;
};
struct EnemyInspector : IDebug {
    // Static because the module is given the inspector's type, not an instance the test could ask.
    // The throw comes before the increment, so a failing object is not counted.
    static inline int seen = 0;
    void Debug(const DebugObject& obj) override {
        if (obj.As<Enemy>()->hp < 0) throw std::runtime_error("bad hp");
        ++seen;
    }
};
} // namespace

TEST_F(LogTest, InspectorsRunPerRegisteredObjectAndFailuresAreLogged) {
    GameDebug debug;
    DebugModule module;
    module.Add<EnemyInspector, Enemy>();
    debug.Init(module);
    Enemy good, bad{-1};
    debug.RegisterObject(DebugObject::Of(&good));
    // Registering the same pointer again must not add a second entry, or the first pass would
    // count 2.
    debug.RegisterObject(DebugObject::Of(&good));
    debug.RegisterObject(DebugObject::Of(&bad));
    debug.DebugRegisterObject();
    EXPECT_EQ(EnemyInspector::seen, 1);
    EXPECT_TRUE(log().Contains("std::runtime_error: bad hp"));
    debug.UnregisterObject(DebugObject::Of(&bad));
    // The count carries on from the first pass: the remaining good object takes it from 1 to 2.
    debug.DebugRegisterObject();
    EXPECT_EQ(EnemyInspector::seen, 2);
}
