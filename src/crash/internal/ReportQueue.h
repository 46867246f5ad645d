#pragma once
// Report texts waiting for upload (`sendStrs`), bounded, and kept on disk so that they survive the app's
// end: one file per report in the queue's folder, each written beside and renamed into place.
//
// The worker adds (one pass at a time), the main thread takes one report per frame and tells how its
// upload ended: a report leaves the queue, and its file the disk, once the server has taken it, or refused
// it with a 4xx; after a network failure or a 5xx it waits, with a back-off, and goes again.
//
// At the bound nothing that matters is lost: a new report of a failure that already waits (and was never
// sent, so no server has its id yet) is merged into it; only reports of new failures compete for room, and
// then the least frequent go first.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace CrashInternal {

// Occurrences and reports that no report carries yet.
struct Dropped {
    std::int64_t count = 0;
    std::int64_t reports = 0;

    Dropped& operator+=(const Dropped& other) {
        count += other.count;
        reports += other.reports;
        return *this;
    }
    bool empty() const { return count == 0 && reports == 0; }
};

struct NewReport {
    std::string text;
    std::int64_t count = 0; // the occurrences it stands for, carried dropped ones included
    std::int64_t carriedReports = 0;
    // The failure it reports, so that a later report of it can be merged in; none for crash reports.
    std::optional<std::uint32_t> key{};
    // Its own occurrences, without carried ones: what decides which reports stay when not all fit.
    std::int64_t frequency = 0;
    // A crash file made into a report: it is kept (not stored again) until the upload succeeds, is never
    // dropped for room, and waits for the report address like everything from an earlier run.
    std::filesystem::path crashFile{};
};

enum class UploadOutcome { Delivered, Refused, Failed };

class ReportQueue {
public:
    static constexpr std::size_t kMaxReports = 50;
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr double kFirstRetrySeconds = 2;
    static constexpr double kLongestRetrySeconds = 300;

    // An empty folder keeps the reports in memory only.
    explicit ReportQueue(std::filesystem::path folder);

    // Worker: the reports of one pass. Below the bound each is added; at the bound a report is merged into
    // a waiting, never sent report of its failure, else it takes the place of less frequent ones that may
    // be dropped, else it is dropped. Returns what was dropped.
    Dropped Offer(std::vector<NewReport> reports);
    // Worker: counts of dropped occurrences and reports join the newest report never sent; what no such
    // report can carry is returned.
    Dropped Carry(const Dropped& dropped);
    // Worker: stores and appends the reports in order. A report the disk cannot keep (full) waits in
    // memory only, and is stored at a later pass if the disk has room again.
    Dropped Add(std::vector<NewReport> reports);
    // Worker: stores the reports that wait in memory only, where the disk now has room.
    void StoreUnsaved();
    // The reports that wait in memory only: lost if the app ends before they are sent.
    Dropped Unsaved() const;
    // Worker: what an earlier run left, oldest first (beyond the bound the oldest are dropped), and the
    // dropped counts it had not sent yet.
    Dropped Restore(std::vector<NewReport> crashReports);
    // Worker: the counts no report carries, kept on disk until one does (empty removes them).
    void KeepDropped(const Dropped& dropped);

    struct Upload {
        std::uint64_t id;
        std::string text;
    };
    // Main thread: the next report to upload at `now` (seconds), if any. Without a report address the
    // oldest report of this run is dropped instead, while those of an earlier run wait.
    std::optional<Upload> TakeNext(double now, bool haveAddress);
    // Main thread: how the upload of `id` ended.
    void Finish(std::uint64_t id, UploadOutcome outcome, double now);
    // Takes the oldest report that waits, for good, whatever its state.
    bool TryTake(std::string& text);

    std::size_t size() const;

private:
    enum class State { Waiting, Uploading, Retrying };
    struct Entry {
        std::uint64_t id = 0;
        std::string text;
        std::int64_t count = 0;
        std::int64_t carriedReports = 0;
        std::filesystem::path file; // its file on disk, empty when kept in memory only
        bool crash = false;
        bool unsaved = false; // to be stored, the disk had no room
        bool earlierRun = false;
        State state = State::Waiting;
        int attempts = 0;
        double retryAt = 0;
        std::optional<std::uint32_t> key;
        std::int64_t frequency = 0;
    };

    std::filesystem::path FileOf(std::uint64_t id) const;
    std::filesystem::path DroppedFile() const;
    // Removes the entry at `at` and returns its file to delete. Caller holds the lock.
    std::filesystem::path Erase(std::deque<Entry>::iterator at);
    // Whether more reports may still be merged into the entry: one no server has seen. Caller holds the lock.
    static bool Mergeable(const Entry& entry);
    bool Full(std::size_t reports, std::size_t bytes) const;
    // Merges `text` (a report of the same failure) into `into`; false when either is no report. Caller
    // holds the lock.
    bool Merge(Entry& into, const std::string& text, std::int64_t count, std::int64_t carriedReports,
               std::int64_t frequency, Dropped& dropped);
    // Merges waiting reports of one failure into each other; the files to delete are added. Caller holds
    // the lock.
    void Compact(std::vector<std::uint64_t>& rewritten, std::vector<std::filesystem::path>& removed,
                 Dropped& dropped);
    // Writes the files of entries whose texts changed.
    void Rewrite(const std::vector<std::uint64_t>& ids);

    std::filesystem::path folder_;
    // Only the worker writes files; this keeps two writes of one file apart from a removal.
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    std::size_t bytes_ = 0;
    std::uint64_t nextId_ = 1;
};

} // namespace CrashInternal
