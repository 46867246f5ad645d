/*
 * Keeps report texts in a deque guarded by mutex_, most with a file beside them on disk. Entries
 * go from Waiting to Uploading in TakeNext, and Finish then either erases them or sets them to
 * Retrying with a time. File work is done outside the lock: methods change the deque first and
 * delete files afterwards, or write first and append afterwards. Restore has to come before new
 * reports are added, because ids start at 1 and an earlier Add could write over a file left by the
 * last run.
 */
#include "crash/internal/ReportQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace CrashInternal {

namespace {

constexpr const char* kReportSuffix = ".json";
// Without an extension, so the scan in Restore does not take it for a report.
constexpr const char* kDroppedName = "dropped";

// Beside, flushed, renamed: a kill leaves the old file or the new one, never a part; a failed write
// leaves nothing behind.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // O_TRUNC clears what an interrupted write may have left under the same temporary name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the text, so the loop goes on from `done`; a result of 0
        // counts as failure, or the loop might never end.
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that the final name does not come to stand for data that has
    // not reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close is called first in the expression, so the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::optional<std::string> ReadText(const std::filesystem::path& path, std::size_t maxBytes) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return text.str();
}

// Entries held in memory only have an empty path, which is skipped. Callers have released mutex_
// by now.
void Remove(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        std::error_code ec;
        if (!file.empty()) std::filesystem::remove(file, ec);
    }
}

// A missing or non-integer member counts as 0, so a report without dropped counts needs no special
// case.
std::int64_t Member(const nlohmann::json& json, const char* name) {
    const auto it = json.find(name);
    return it != json.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

} // namespace

ReportQueue::ReportQueue(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ReportQueue::FileOf(std::uint64_t id) const {
    // Sixteen hex digits with leading zeros make the order of names the order of ids: id 26
    // becomes 000000000000001a.json. Restore sorts by name and reads the id back in base 16.
    return folder_ / fmt::format("{:016x}{}", id, kReportSuffix);
}

std::filesystem::path ReportQueue::DroppedFile() const {
    return folder_ / kDroppedName;
}

std::filesystem::path ReportQueue::Erase(std::deque<Entry>::iterator at) {
    // bytes_ has to be lowered while the text is still there; after the erase `at` must not be
    // used again.
    bytes_ -= at->text.size();
    auto file = std::move(at->file);
    entries_.erase(at);
    return file;
}

Dropped ReportQueue::MakeRoom(std::size_t reports, std::size_t bytes) {
    Dropped dropped;
    std::vector<std::filesystem::path> files;
    {
        std::lock_guard lock(mutex_);
        while (entries_.size() + reports > kMaxReports || bytes_ + bytes > kMaxBytes) {
            const auto oldest = std::find_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
                // An entry in Uploading stays because Finish will look for it by id.
                return !entry.crash && entry.state != State::Uploading;
            });
            // Only crash reports and running uploads are left: the limits give way rather than
            // lose one of these.
            if (oldest == entries_.end()) break;
            // Read before Erase ends the entry. A report with count 7 that carries 2 dropped ones
            // adds 7 occurrences and 3 reports.
            dropped += Dropped{oldest->count, 1 + oldest->carriedReports};
            files.push_back(Erase(oldest));
        }
    }
    Remove(files);
    return dropped;
}

// Does not check the limits, which is MakeRoom's part. The lock is held briefly for each id and
// again for the append, but not during the disk writes, so the main thread is not held up by them.
Dropped ReportQueue::Add(std::vector<NewReport> reports) {
    Dropped dropped;
    std::vector<Entry> added;
    for (auto& report : reports) {
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            entry.id = nextId_++;
        }
        entry.crash = !report.crashFile.empty();
        entry.earlierRun = entry.crash;
        if (entry.crash) {
            entry.file = std::move(report.crashFile);
        } else if (!folder_.empty()) {
            entry.file = FileOf(entry.id);
            if (!WriteAtomically(entry.file, report.text)) {
                // With no path, a later Erase gives nothing to delete, and the flag lets
                // StoreUnsaved find the entry.
                entry.file.clear();
                entry.unsaved = true;
            }
        }
        entry.text = std::move(report.text);
        entry.count = report.count;
        entry.carriedReports = report.carriedReports;
        added.push_back(std::move(entry));
    }
    std::lock_guard lock(mutex_);
    for (auto& entry : added) {
        bytes_ += entry.text.size();
        entries_.push_back(std::move(entry));
    }
    return dropped;
}

void ReportQueue::StoreUnsaved() {
    std::vector<std::pair<std::uint64_t, std::string>> unsaved;
    {
        // Texts are copied so that the writes can run unlocked; each entry is then looked up again
        // by id, since it may have left the queue in between.
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_)
            if (entry.unsaved) unsaved.emplace_back(entry.id, entry.text);
    }
    for (const auto& [id, text] : unsaved) {
        const auto file = FileOf(id);
        if (!WriteAtomically(file, text)) return; // still full
        std::unique_lock lock(mutex_);
        const auto entry =
            std::find_if(entries_.begin(), entries_.end(), [id = id](const Entry& e) { return e.id == id; });
        if (entry != entries_.end()) {
            entry->file = file;
            entry->unsaved = false;
            continue;
        }
        // Sent meanwhile.
        lock.unlock();
        // The entry is gone, so nothing else would delete this file, and the next start would send
        // the report again.
        Remove({file});
    }
}

Dropped ReportQueue::Unsaved() const {
    Dropped unsaved;
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (entry.unsaved) unsaved += Dropped{entry.count, 1 + entry.carriedReports};
    return unsaved;
}

Dropped ReportQueue::Restore(std::vector<NewReport> crashReports) {
    Dropped dropped;
    // Crash reports enter the queue first and so go out ahead of the restored ones.
    Add(std::move(crashReports));
    if (folder_.empty()) return dropped;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);

    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder_, ec)) {
        const auto& path = item.path();
        if (path.extension() == ".tmp") std::filesystem::remove(path, ec); // a write cut short by a kill
        else if (path.extension() == kReportSuffix) files.push_back(path);
    }
    std::sort(files.begin(), files.end());

    std::vector<Entry> restored;
    std::size_t bytes = 0;
    // Newest first, so that when the limits are reached it is the older files that go.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        std::uint64_t id = 0;
        const auto stem = file->stem().string();
        const auto text = ReadText(*file, kMaxBytes);
        const auto json = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), id, 16);
        // The whole stem must be hex digits. An unreadable or oversized file left `json` null and
        // is removed here too, so `text` holds a value from here on.
        if (error != std::errc() || end != stem.data() + stem.size() || !json.is_object()) {
            std::filesystem::remove(*file, ec);
            continue;
        }
        Entry entry;
        entry.id = id;
        // Both numbers are occurrences this report stands for, as NewReport::count has it.
        entry.count = Member(json, "count") + Member(json, "droppedCount");
        entry.carriedReports = Member(json, "droppedReports");
        entry.file = *file;
        entry.earlierRun = true;
        if (restored.size() == kMaxReports || bytes + text->size() > kMaxBytes) {
            dropped += Dropped{entry.count, 1 + entry.carriedReports};
            std::filesystem::remove(*file, ec);
            continue;
        }
        entry.text = *text;
        bytes += text->size();
        restored.push_back(std::move(entry));
    }

    if (const auto text = ReadText(DroppedFile(), 4096)) {
        const auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_object()) dropped += Dropped{Member(json, "droppedCount"), Member(json, "droppedReports")};
    }

    std::lock_guard lock(mutex_);
    // Collected newest first, so walking backwards puts the oldest in front again. Files with ids
    // 5 and 9 raise nextId_ to 10, and later reports sort behind them.
    for (auto entry = restored.rbegin(); entry != restored.rend(); ++entry) {
        nextId_ = std::max(nextId_, entry->id + 1);
        bytes_ += entry->text.size();
        entries_.push_back(std::move(*entry));
    }
    return dropped;
}

void ReportQueue::KeepDropped(const Dropped& dropped) {
    if (folder_.empty()) return;
    std::error_code ec;
    if (dropped.empty()) {
        std::filesystem::remove(DroppedFile(), ec);
        return;
    }
    std::filesystem::create_directories(folder_, ec);
    const nlohmann::json json{{"droppedCount", dropped.count}, {"droppedReports", dropped.reports}};
    WriteAtomically(DroppedFile(), json.dump());
}

// Without an address each call drops at most one Waiting report of this run and returns nothing.
// With one, the first entry that is Waiting, or whose retry time has come, is taken in queue
// order.
std::optional<ReportQueue::Upload> ReportQueue::TakeNext(double now, bool haveAddress) {
    std::filesystem::path discarded;
    {
        std::lock_guard lock(mutex_);
        if (!haveAddress) {
            const auto live = std::find_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
                return !entry.earlierRun && entry.state == State::Waiting;
            });
            if (live == entries_.end()) return std::nullopt;
            discarded = Erase(live);
        } else {
            for (auto& entry : entries_) {
                if (entry.state == State::Waiting || (entry.state == State::Retrying && entry.retryAt <= now)) {
                    // Set under the lock, this keeps the entry from being taken twice or dropped
                    // until Finish is called. The text is copied out, since the entry must keep
                    // its own for a retry.
                    entry.state = State::Uploading;
                    return Upload{entry.id, entry.text};
                }
            }
            return std::nullopt;
        }
    }
    Remove({discarded});
    return std::nullopt;
}

void ReportQueue::Finish(std::uint64_t id, UploadOutcome outcome, double now) {
    std::filesystem::path done;
    {
        std::lock_guard lock(mutex_);
        const auto entry =
            std::find_if(entries_.begin(), entries_.end(), [id = id](const Entry& e) { return e.id == id; });
        if (entry == entries_.end()) return;
        if (outcome == UploadOutcome::Failed) {
            entry->state = State::Retrying;
            ++entry->attempts;
            // Attempts were raised just above, so the first failure waits 2 seconds, then 4, 8 and
            // so on; the eighth waits 256, and the ninth would be 512 but is held at 300.
            entry->retryAt =
                now + std::min(kFirstRetrySeconds * std::exp2(entry->attempts - 1), kLongestRetrySeconds);
            return;
        }
        // Delivered and Refused end alike: the report leaves the queue and its file is deleted.
        done = Erase(entry);
    }
    Remove({done});
}

bool ReportQueue::TryTake(std::string& text) {
    std::filesystem::path file;
    {
        std::lock_guard lock(mutex_);
        // Passes over entries in Uploading, but takes one in Retrying even before its retry time.
        // Its file is deleted, so afterwards the caller holds the only copy.
        const auto waiting = std::find_if(entries_.begin(), entries_.end(),
                                          [](const Entry& entry) { return entry.state != State::Uploading; });
        if (waiting == entries_.end()) return false;
        text = waiting->text;
        file = Erase(waiting);
    }
    Remove({file});
    return true;
}

std::size_t ReportQueue::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace CrashInternal
