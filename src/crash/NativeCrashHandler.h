#pragma once
// Catches the faults that end the process from native code (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and
// leaves a small crash file for the next start, which the exception catcher turns into a report. The
// handlers installed before ours still run afterwards, so the platform's own crash handling happens too.
#include <filesystem>
#include <vector>

#include "platform/base/Export.h"

class KX_API NativeCrashHandler {
public:
    // Installs the handlers for the process and protects the calling thread. Crash files go into
    // `folder`, which is created; a later call changes only the folder.
    static void Install(const std::filesystem::path& folder);

    // Gives the calling thread its own alternate signal stack, so that a stack overflow on it is caught
    // too; the stack goes with the thread. A thread without one still has its other faults caught.
    static void ProtectThisThread();

    // Reads the loaded images again after code images were loaded or unloaded (hot-update code), so the
    // frames of a later crash name their image. Costs one walk of the loader's list when nothing changed.
    // The catcher's worker also calls it at each pass; call it right after loading code that may crash soon.
    static void RefreshModules();

    // Where the crash files are; empty before Install.
    static std::filesystem::path Folder();

    // Folders with symbol files of images that have no file of their own at their recorded path (code
    // images loaded from memory), as "<build id>.debug" or ".build-id/<xx>/<rest of build id>.debug".
    // Read only by builds that name frames on the device (KX_DEVICE_SYMBOLS).
    static std::vector<std::filesystem::path> SymbolFolders();
    static void SetSymbolFolders(std::vector<std::filesystem::path> folders);
};
