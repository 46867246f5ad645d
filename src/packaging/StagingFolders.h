#pragma once
// Builds write into staging folders inside their outputs (see docs/formats.md).
#include "platform/base/Export.h"

// Removes the staging folders of every build running in this process, so a build stopped by a signal
// leaves nothing behind; for the thread that waits for the signal. Published files stay as they are.
KX_API void RemoveStagingFolders();
