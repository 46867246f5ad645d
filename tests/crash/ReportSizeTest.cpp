// A report is bounded whatever its line quotes: at most the log's MaxMessageBytes of the message and
// StackLength units of the trace, escaped as JSON.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CatcherTesting.h"
#include "crash/internal/ExceptionCollector.h"
#include "platform/base/Errors.h"
#include "platform/engine/log/Debug.h"
#include "platform/json/Json.h"
#include "support/LogCapture.h"

namespace {

TEST(ReportSizeTest, HugeErrorLinesGiveBoundedReports) {
    CrashTest::DefaultSettings settings;
    KXTest::LogCapture quiet;
    auto collector = std::make_shared<ExceptionCollector>();
    const Engine::Debug::LogHandler hook{collector.get(), &ExceptionCollector::HandleLogThreaded};
    Engine::Debug::AddLogHandler(hook);
    Engine::Debug::LogError(std::string(1 << 20, 'e'));
    try {
        Json::Parse("{\"a\":\"" + std::string(1 << 20, 's'));
    } catch (const Base::FormatException& e) {
        Engine::Debug::LogException(e);
    }
    Engine::Debug::RemoveLogHandler(hook);
    collector->FlushInfos();
    const auto reports = CrashTest::TakeReports(*collector);
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports)
        EXPECT_LT(report.size(), Engine::Debug::MaxMessageBytes + 4096);
}

} // namespace
