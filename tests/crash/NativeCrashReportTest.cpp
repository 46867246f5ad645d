// What the device sends of a native crash when it has no symbols of the image (a code image loaded from
// memory, recorded by its own name): each frame as image, build id and offset, for the server to name.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include "crash/internal/NativeCrashReport.h"
#include "crash/internal/Symbolizer.h"

namespace {

TEST(NativeCrashReport, FramesOfAnImageWithoutSymbolsGoAsImageBuildIdAndOffset) {
    CrashInternal::CrashRecord record;
    record.time = 1700000000;
    record.signal = SIGSEGV;
    record.code = SEGV_MAPERR;
    record.faultAddress = 0;
    record.thread = 42;
    record.modules = {{.buildId = "6c831ebc", .path = "Game"}};
    record.frames = {{.address = 0x7f0000026c7, .module = 0, .offset = 0x26c7},
                     {.address = 0x7f000003000, .module = 0, .offset = 0x3000},
                     {.address = 0x1234, .module = -1, .offset = 0}};
    record.complete = true;
    CrashInternal::Symbolizer symbolizer; // no symbol folders: nothing of "Game" is on the device
    const auto report = nlohmann::json::parse(ToJson(CrashInternal::NativeCrashReport(record, symbolizer)));

    EXPECT_EQ(report["stackTrace"], "Game+0x26c7\nGame+0x3000\n0x1234\n");
    EXPECT_EQ(report["frames"], nlohmann::json::parse(R"([
        {"module":"Game","buildId":"6c831ebc","offset":"0x26c7"},
        {"module":"Game","buildId":"6c831ebc","offset":"0x3000"},
        {"module":"","buildId":"","offset":"0x1234"}])"));
    EXPECT_EQ(report["nativeCrash"], true);
}

} // namespace
