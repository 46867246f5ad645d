#pragma once
// A crash file of an earlier run as a report: the Exception record of the fault, its frames named.
#include "crash/ExceptionInfo.h"
#include "crash/internal/CrashFile.h"
#include "crash/internal/Symbolizer.h"

namespace CrashInternal {

ExceptionInfo NativeCrashReport(const CrashRecord& record, Symbolizer& symbolizer);

} // namespace CrashInternal
