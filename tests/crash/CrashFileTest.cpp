/*
 * Checks that crash facts written to a file read back the same, and that a damaged file still
 * yields what it holds. The facts go from a fixed-size structure through WriteCrashFile into a
 * temporary folder, and ReadCrashFile turns the file into a record. Texts pass through
 * SignalSafeText on the way, and its length limit has a test of its own.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "crash/internal/CrashFile.h"
#include "crash/internal/ModuleTable.h"
#include "crash/internal/SignalSafeText.h"
#include "support/TempDir.h"

using namespace CrashInternal;

namespace {

int Here() {
    return 1;
}

CrashFacts FactsWithRole(const std::string& role) {
    CrashFacts facts;
    facts.signal = 11;
    facts.code = 1;
    facts.faultAddress = 0x10;
    facts.thread = 4321;
    facts.time = 1'700'000'000;
    SignalSafeText text;
    text.Set(role);
    text.Read(facts.roleName);
    // An address inside the test executable, so the writer can match it to an image.
    facts.frames[0] = reinterpret_cast<std::uintptr_t>(&Here);
    facts.frames[1] = 0x1; // in no image
    facts.frameCount = 2;
    return facts;
}

} // namespace

TEST(CrashFile, WhatTheHandlerWritesReadsBackWithEachFramesImage) {
    KXTest::TempDir dir;
    RefreshModules();
    const std::string role(100, 'x');
    const auto facts = FactsWithRole(role + "勇者勇者"); // 112 bytes: the last character does not fit
    const auto path = dir.path() / "1-1.crash";
    ASSERT_TRUE(WriteCrashFile(path.c_str(), facts, CurrentModules()));

    const auto record = ReadCrashFile(path);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
    EXPECT_EQ(record->signal, 11);
    EXPECT_EQ(record->code, 1);
    EXPECT_EQ(record->faultAddress, 0x10u);
    EXPECT_EQ(record->thread, 4321);
    EXPECT_EQ(record->time, 1'700'000'000);
    EXPECT_EQ(record->roleName, role + "勇者勇者");
    ASSERT_EQ(record->frames.size(), 2u);
    ASSERT_EQ(record->frames[0].module, 0);
    EXPECT_EQ(record->frames[1].module, -1);
    // The record lists the image that a frame falls in, not each library the process has loaded.
    ASSERT_EQ(record->modules.size(), 1u);
    EXPECT_EQ(std::filesystem::canonical(record->modules[0].path), std::filesystem::canonical("/proc/self/exe"));
    EXPECT_FALSE(record->modules[0].buildId.empty());
}

TEST(CrashFile, ALongTextIsCutOnACharacterBoundary) {
    SignalSafeText text;
    std::string role;
    for (int i = 0; i < 60; ++i)
        role += "勇"; // 3 bytes each
    text.Set(role);
    char read[SignalSafeText::kBytes];
    text.Read(read);
    // 180 bytes went in. 42 characters take 126 bytes and a 43rd would need 129, so the cut falls
    // between the two.
    EXPECT_EQ(std::string(read), role.substr(0, 126));
}

TEST(CrashFile, AFileCutShortStillTellsWhatHappened) {
    KXTest::TempDir dir;
    const auto path = dir.path() / "1-1.crash";
    {
        std::ofstream out(path);
        // The text stops inside a second frame line, which must not count as a frame.
        out << "KXCRASH 1\ntime 5\nsignal 7\ncode 2\naddress 0x20\nthread 9\nrole \naccount \nframe 0x1234 0 0x34\nfr";
    }
    const auto record = ReadCrashFile(path);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->complete);
    EXPECT_EQ(record->signal, 7);
    ASSERT_EQ(record->frames.size(), 1u);
    EXPECT_EQ(record->frames[0].module, -1); // its module line never came

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // read. A wrong first line gives no record at all.
    std::ofstream(dir.path() / "other.crash") << "not a crash file\n";
    EXPECT_FALSE(ReadCrashFile(dir.path() / "other.crash"));
}
