/*
 * Holds the process-wide default settings and their mutex as function statics, made on first use.
 * Readers get a copy, so a later change does not reach them.
 */
#include "platform/nrbf/Settings.h"

#include <mutex>

namespace Nrbf {

namespace {

std::mutex& DefaultMutex() {
    static std::mutex mutex;
    return mutex;
}

Settings& DefaultSettings() {
    static Settings settings;
    return settings;
}

} // namespace

Settings Settings::Default() {
    std::lock_guard lock(DefaultMutex());
    return DefaultSettings();
}

void Settings::SetDefault(const Settings& settings) {
    std::lock_guard lock(DefaultMutex());
    DefaultSettings() = settings;
}

} // namespace Nrbf
