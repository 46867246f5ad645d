#include <gtest/gtest.h>

#include "platform/base/StackTrace.h"

namespace {

// Not in the dynamic symbol table: only the file's own symbol table names it.
[[gnu::noinline]] std::string TraceFromAHiddenFunction() {
    const std::string text = Base::StackTrace::Capture().ToString();
    asm volatile("" ::: "memory");
    return text;
}

} // namespace

TEST(StackTraceTest, NamesFunctionsThatOnlyTheSymbolTableKnows) {
    const std::string text = TraceFromAHiddenFunction();
    EXPECT_NE(text.find("TraceFromAHiddenFunction"), std::string::npos) << text;
    EXPECT_NE(text.find("StackTraceTest_NamesFunctionsThatOnlyTheSymbolTableKnows_Test::TestBody"),
              std::string::npos)
        << text;
}
