/*
 * Holds report texts until they are uploaded, bounded in number and bytes, with a copy on disk
 * when a folder is given. Offer makes room by merging repeats and evicting rare reports, then Add
 * writes and queues what was admitted; Restore refills the queue from disk. TakeNext marks an
 * entry Uploading, and Finish either erases it or sets it to retry. Entries and their byte total
 * change only under mutex_, while files are written and removed outside it, so code that returns
 * from disk looks its entry up again by id. What cannot be kept is returned as Dropped counts.
 */
#include "crash/internal/ReportQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/json/Json.h"

namespace CrashInternal {

namespace {

constexpr const char* kReportSuffix = ".json";
// Has no ".json" suffix, so the scan in Restore does not take it for a report.
constexpr const char* kDroppedName = "dropped";

// Beside, flushed, renamed: a kill leaves the old file or the new one, never a part; a failed write
// leaves nothing behind.
bool WriteAtomically(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    // write may take only part of the text, so the loop goes on from where it stopped. An
    // interrupted call is repeated; a result of zero counts as failure.
    while (ok && done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a power loss could leave the new name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that the descriptor is closed even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Nothing when the file is missing, unreadable or larger than maxBytes; the size is checked before
// any of it is loaded.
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

void Remove(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        std::error_code ec;
        // An empty path stands for an entry that has no file. Errors are ignored, so a file
        // already gone does no harm.
        if (!file.empty()) std::filesystem::remove(file, ec);
    }
}

// A stored text that is not JSON reads as null, so its file is treated as corrupt.
Json::Value ParseStored(std::string_view text) {
    try {
        return Json::ToValue(Json::Parse(text).Root());
    } catch (const Base::FormatException&) {
        return nullptr;
    }
}

// A member that is absent or not an integer counts as 0, so optional counts can be summed without
// a check.
template <class Json>
std::int64_t Member(const Json& json, const char* name) {
    const auto it = json.find(name);
    return it != json.end() && it->is_number_integer() ? it->template get<std::int64_t>() : 0;
}

} // namespace

ReportQueue::ReportQueue(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Sixteen hex digits with leading zeros make the order of names the order of ids: 10 becomes
// "000000000000000a.json".
std::filesystem::path ReportQueue::FileOf(std::uint64_t id) const {
    return folder_ / fmt::format("{:016x}{}", id, kReportSuffix);
}

std::filesystem::path ReportQueue::DroppedFile() const {
    return folder_ / kDroppedName;
}

// Call with mutex_ held. The file is handed back rather than deleted, so the caller can remove it
// after letting go of the lock. The iterator is invalid afterwards.
std::filesystem::path ReportQueue::Erase(std::deque<Entry>::iterator at) {
    bytes_ -= at->text.size();
    auto file = std::move(at->file);
    entries_.erase(at);
    return file;
}

// Crash reports and those of earlier runs stay as they are, as does a text whose upload has
// started or failed once. A key of 0 never merges.
bool ReportQueue::Mergeable(const Entry& entry) {
    return entry.key && !entry.crash && !entry.earlierRun && entry.state == State::Waiting;
}

// Asks whether this many more reports and bytes would pass a limit; reaching a limit exactly is
// allowed. Call with mutex_ held.
bool ReportQueue::Full(std::size_t reports, std::size_t bytes) const {
    return entries_.size() + reports > kMaxReports || bytes_ + bytes > kMaxBytes;
}

// Adds one report's counts to a waiting entry, whose own message and trace remain. Returns false,
// with nothing changed, when either text is not a JSON object. Call with mutex_ held; the caller
// must rewrite the entry's file afterwards.
bool ReportQueue::Merge(Entry& into, const std::string& text, std::int64_t count, std::int64_t carriedReports,
                        std::int64_t frequency, Dropped& dropped) {
    auto merged = ParseStored(into.text);
    const auto from = ParseStored(text);
    if (!merged.is_object() || !from.is_object()) return false;
    // `count` is a 32-bit number: what does not fit is lost, and counted so.
    const std::int64_t sum = Member(merged, "count") + Member(from, "count");
    // For example 2147483000 + 1000 is 353 above the limit of 2147483647: the limit is kept and
    // 353 are counted as dropped.
    const std::int64_t kept = std::min<std::int64_t>(sum, INT32_MAX);
    dropped += Dropped{sum - kept, 0};
    const std::int64_t lastTime = std::max(Member(merged, "lastTime"),
                                           from.contains("lastTime") ? Member(from, "lastTime") : Member(from, "time"));
    const std::int64_t droppedCount = Member(merged, "droppedCount") + Member(from, "droppedCount");
    const std::int64_t droppedReports = Member(merged, "droppedReports") + Member(from, "droppedReports");
    // The members keep their order: the optional ones are written again behind the seven.
    Json::Value tail = Json::Value::object();
    for (const char* name : {"nativeCrash", "reportId", "frames"})
        if (const auto it = merged.find(name); it != merged.end()) {
            tail[name] = *it;
            merged.erase(name);
        }
    merged.erase("droppedCount");
    merged.erase("droppedReports");
    merged.erase("lastTime");
    merged["count"] = kept;
    if (tail.contains("nativeCrash")) merged["nativeCrash"] = tail["nativeCrash"];
    if (droppedCount) merged["droppedCount"] = droppedCount;
    if (droppedReports) merged["droppedReports"] = droppedReports;
    if (lastTime) merged["lastTime"] = lastTime;
    for (const char* name : {"reportId", "frames"})
        if (tail.contains(name)) merged[name] = tail[name];

    // The old size goes out and the new one in, as the merged text may be longer or shorter.
    bytes_ -= into.text.size();
    into.text = Json::Write(merged);
    bytes_ += into.text.size();
    // Only what fitted is added, since the excess is already in `dropped`: in the example above
    // 1000 - 353 = 647.
    into.count += count - (sum - kept);
    into.carriedReports += carriedReports;
    into.frequency += frequency;
    return true;
}

// Folds later entries into the first mergeable one with the same key, which keeps its place in the
// queue. Call with mutex_ held; the caller then removes and rewrites the listed files.
void ReportQueue::Compact(std::vector<std::uint64_t>& rewritten, std::vector<std::filesystem::path>& removed,
                          Dropped& dropped) {
    // By index: erasing from a deque moves the others.
    for (std::size_t first = 0; first < entries_.size(); ++first) {
        if (!Mergeable(entries_[first])) continue;
        for (std::size_t later = first + 1; later < entries_.size();) {
            // Taken anew on each round, because an erase invalidates references into the deque.
            Entry& into = entries_[first];
            const Entry& from = entries_[later];
            if (Mergeable(from) && from.key == into.key &&
                Merge(into, from.text, from.count, from.carriedReports, from.frequency, dropped)) {
                if (std::find(rewritten.begin(), rewritten.end(), into.id) == rewritten.end())
                    rewritten.push_back(into.id);
                // The absorbed entry may itself have been merged into earlier; its file is about
                // to go, so it must not be rewritten.
                std::erase(rewritten, from.id);
                removed.push_back(Erase(entries_.begin() + static_cast<std::ptrdiff_t>(later)));
                continue;
            }
            ++later;
        }
    }
}

// Tries the gentlest means first: a report that does not fit is merged into an entry with its key,
// then the queue is compacted once, then less frequent entries are evicted, and last the report
// itself is dropped. The result counts what was lost on the way.
Dropped ReportQueue::Offer(std::vector<NewReport> reports) {
    // The most frequent first: when not all fit, they are the ones kept.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const NewReport& a, const NewReport& b) { return a.frequency > b.frequency; });
    Dropped dropped;
    std::vector<NewReport> admitted;
    std::vector<std::uint64_t> rewritten;
    std::vector<std::filesystem::path> removed;
    {
        std::lock_guard lock(mutex_);
        std::size_t admittedBytes = 0;
        // Admitted reports are not in entries_ yet, so their number and bytes are added here.
        const auto full = [&](const NewReport& report) {
            return Full(admitted.size() + 1, admittedBytes + report.text.size());
        };
        bool compacted = false;
        for (auto& report : reports) {
            // Merging is used only when space is short; otherwise a repeated key gets an entry of
            // its own.
            if (full(report) && report.key) {
                const auto target = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
                    return Mergeable(entry) && entry.key == report.key;
                });
                if (target != entries_.end() && Merge(*target, report.text, report.count, report.carriedReports,
                                                      report.frequency, dropped)) {
                    if (std::find(rewritten.begin(), rewritten.end(), target->id) == rewritten.end())
                        rewritten.push_back(target->id);
                    continue;
                }
            }
            if (full(report) && !compacted) {
                Compact(rewritten, removed, dropped);
                compacted = true;
            }
            while (full(report)) {
                // The least frequent report that may go; of equals the oldest.
                auto victim = entries_.end();
                // Crash reports are never evicted, nor is an entry whose upload is under way.
                for (auto it = entries_.begin(); it != entries_.end(); ++it)
                    if (!it->crash && it->state != State::Uploading &&
                        (victim == entries_.end() || it->frequency < victim->frequency))
                        victim = it;
                // A tie favours the entry already queued: if the rarest has frequency 3, a new
                // report needs at least 4 to displace it.
                if (victim == entries_.end() || victim->frequency >= report.frequency) break;
                // A lost report takes along the losses it was carrying: one that carried 2 dropped
                // reports counts as 3.
                dropped += Dropped{victim->count, 1 + victim->carriedReports};
                std::erase(rewritten, victim->id);
                removed.push_back(Erase(victim));
            }
            if (full(report)) {
                dropped += Dropped{report.count, 1 + report.carriedReports};
                continue;
            }
            admittedBytes += report.text.size();
            admitted.push_back(std::move(report));
        }
    }
    // The lock is released by now. Old files go first, which frees disk space for the rewritten
    // and new ones.
    Remove(removed);
    Rewrite(rewritten);
    dropped += Add(std::move(admitted));
    return dropped;
}

// Attaches loss counts to the newest mergeable entry. Returns what could not be attached: all of
// it when there is no such entry or its text cannot be merged.
Dropped ReportQueue::Carry(const Dropped& carried) {
    std::uint64_t id = 0;
    Dropped lost;
    {
        std::lock_guard lock(mutex_);
        const auto newest = std::find_if(entries_.rbegin(), entries_.rend(), Mergeable);
        if (newest == entries_.rend()) return carried;
        // The counts are dressed as a report so that Merge can add them. A count of 0 adds no
        // occurrences, and times of 0 cannot move lastTime.
        auto json = nlohmann::ordered_json::object();
        json["count"] = 0;
        if (carried.count) json["droppedCount"] = carried.count;
        if (carried.reports) json["droppedReports"] = carried.reports;
        json["time"] = 0;
        json["lastTime"] = 0;
        if (!Merge(*newest, json.dump(), carried.count, carried.reports, 0, lost)) return carried;
        id = newest->id;
    }
    Rewrite({id});
    return lost;
}

// Brings the files of merged entries up to date. Must be called without mutex_, which it takes
// twice for each id: to copy the text and, after the write, to see whether the entry still exists.
void ReportQueue::Rewrite(const std::vector<std::uint64_t>& ids) {
    if (folder_.empty()) return;
    for (const auto id : ids) {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            const auto entry =
                std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
            if (entry == entries_.end() || entry->file.empty()) continue; // sent, or kept in memory only
            text = entry->text;
        }
        // The name made from the id is the right one because only entries of this run are merged;
        // crash files and restored files keep their own names.
        const auto file = FileOf(id);
        const bool written = WriteAtomically(file, text);
        std::unique_lock lock(mutex_);
        const auto entry =
            std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        if (entry != entries_.end() && written) continue;
        if (entry != entries_.end()) {
            // The file holds the text before the merge: it must not be sent after a restart, the entry waits
            // in memory until the disk has room.
            entry->file.clear();
            entry->unsaved = true;
        }
        lock.unlock();
        Remove({file}); // sent meanwhile, or stale
    }
}

// Writes each report to disk before it is queued, so an entry is not visible to an upload while
// its file is being written. Limits are not checked here; Offer has done that.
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
            // The crash file itself serves as the stored copy, so it is deleted when the entry
            // leaves the queue.
            entry.file = std::move(report.crashFile);
        } else if (!folder_.empty()) {
            entry.file = FileOf(entry.id);
            // A failed write does not lose the report: it is queued from memory and StoreUnsaved
            // tries again.
            if (!WriteAtomically(entry.file, report.text)) {
                entry.file.clear();
                entry.unsaved = true;
            }
        }
        entry.text = std::move(report.text);
        entry.count = report.count;
        entry.carriedReports = report.carriedReports;
        entry.key = report.key;
        entry.frequency = report.frequency;
        added.push_back(std::move(entry));
    }
    std::lock_guard lock(mutex_);
    for (auto& entry : added) {
        bytes_ += entry.text.size();
        entries_.push_back(std::move(entry));
    }
    return dropped;
}

// Retries the entries whose write failed. The texts are copied under the lock and written without
// it, so an entry may be gone by the time its file exists; that file is then removed.
void ReportQueue::StoreUnsaved() {
    std::vector<std::pair<std::uint64_t, std::string>> unsaved;
    {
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
        Remove({file});
    }
}

// Counts what exists in memory only and would vanish with the process. With no folder nothing is
// marked unsaved, so the result is empty.
Dropped ReportQueue::Unsaved() const {
    Dropped unsaved;
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (entry.unsaved) unsaved += Dropped{entry.count, 1 + entry.carriedReports};
    return unsaved;
}

// Queues the crash reports first, then the stored reports in id order behind them. Returns the
// losses: reports beyond the limits and the counts left by KeepDropped.
Dropped ReportQueue::Restore(std::vector<NewReport> crashReports) {
    Dropped dropped;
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
    // Newest first, so that when the limits are reached the oldest reports are the ones dropped.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        std::uint64_t id = 0;
        const auto stem = file->stem().string();
        const auto text = ReadText(*file, kMaxBytes);
        const auto json = text ? ParseStored(*text) : Json::Value();
        const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), id, 16);
        // The whole stem must be a hex number: "1f copy" parses as 1f but stops at the space, so
        // it is rejected. A file that cannot be read or is too large ends here too, since its JSON
        // is null.
        if (error != std::errc() || end != stem.data() + stem.size() || !json.is_object()) {
            std::filesystem::remove(*file, ec);
            continue;
        }
        Entry entry;
        entry.id = id;
        // Includes losses the report already carries, so that dropping it later loses no count:
        // with a count of 5 and a droppedCount of 3 it stands for 8 occurrences, while its
        // frequency is 5.
        entry.count = Member(json, "count") + Member(json, "droppedCount");
        entry.carriedReports = Member(json, "droppedReports");
        entry.frequency = Member(json, "count");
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
        const auto json = ParseStored(*text);
        if (json.is_object()) dropped += Dropped{Member(json, "droppedCount"), Member(json, "droppedReports")};
    }

    std::lock_guard lock(mutex_);
    // Reversed again, so the oldest is uploaded first. Moving nextId_ past each restored id keeps
    // new files from overwriting these and sorts them behind.
    for (auto entry = restored.rbegin(); entry != restored.rend(); ++entry) {
        nextId_ = std::max(nextId_, entry->id + 1);
        bytes_ += entry->text.size();
        entries_.push_back(std::move(*entry));
    }
    return dropped;
}

// Replaces the stored losses with the given total rather than adding to it. An empty total removes
// the file, so the next start does not count old losses again.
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

// Hands out at most one report for upload. The entry stays queued as Uploading, which shields it
// from merging, eviction and TryTake until Finish is called with its id.
std::optional<ReportQueue::Upload> ReportQueue::TakeNext(double now, bool haveAddress) {
    KX_ASSERT_MAIN_THREAD();
    std::filesystem::path discarded;
    {
        std::lock_guard lock(mutex_);
        // With nowhere to send to, each call discards the oldest waiting report of this run.
        // Reports of earlier runs, crash reports among them, are kept.
        if (!haveAddress) {
            const auto live = std::find_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
                return !entry.earlierRun && entry.state == State::Waiting;
            });
            if (live == entries_.end()) return std::nullopt;
            discarded = Erase(live);
        } else {
            for (auto& entry : entries_) {
                // An entry still waiting for its retry time is passed over, so it does not hold up
                // those behind it.
                if (entry.state == State::Waiting || (entry.state == State::Retrying && entry.retryAt <= now)) {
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
    KX_ASSERT_MAIN_THREAD();
    std::filesystem::path done;
    {
        std::lock_guard lock(mutex_);
        const auto entry =
            std::find_if(entries_.begin(), entries_.end(), [id = id](const Entry& e) { return e.id == id; });
        if (entry == entries_.end()) return;
        if (outcome == UploadOutcome::Failed) {
            entry->state = State::Retrying;
            ++entry->attempts;
            // The delay doubles with each failure, 1, 2, then 4 times the first delay, up to the
            // longest. `now` must come from the same clock as in TakeNext.
            entry->retryAt =
                now + std::min(kFirstRetrySeconds * std::exp2(entry->attempts - 1), kLongestRetrySeconds);
            return;
        }
        // Any outcome but Failed ends the report for good, and its file goes with it.
        done = Erase(entry);
    }
    Remove({done});
}

// Takes entries waiting for a retry as well, whatever their retry time. False when nothing is left
// but reports being uploaded.
bool ReportQueue::TryTake(std::string& text) {
    std::filesystem::path file;
    {
        std::lock_guard lock(mutex_);
        const auto waiting = std::find_if(entries_.begin(), entries_.end(),
                                          [](const Entry& entry) { return entry.state != State::Uploading; });
        if (waiting == entries_.end()) return false;
        text = waiting->text;
        file = Erase(waiting);
    }
    Remove({file});
    return true;
}

// Counts entries in every state, including those being uploaded.
std::size_t ReportQueue::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace CrashInternal
