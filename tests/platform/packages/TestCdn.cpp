/*
 * Serves a folder's files over loopback HTTP and bends the answer for a path where a test asks for
 * it. Handle settles status, ETag and start offset under mutex_, then gives httplib a provider
 * that sends the body after Handle has returned. The setters, the test's waits and the providers
 * share their state through mutex_ and changed_; a provider blocks on that condition to gather,
 * stall or hold. Paths are matched as requested, with their leading slash.
 */
#include "TestCdn.h"

#include "platform/packages/FileIO.h"
#include "platform/packages/PathRules.h"
#include "platform/packages/Sha256.h"
#include "platform/zip/Gzip.h"

namespace KXTest {

TestCdn::TestCdn(std::filesystem::path folder) : folder_(std::move(folder)) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // One request per connection: an idle kept-alive connection would hold the server's stop for seconds.
    server_.set_keep_alive_max_count(1);
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    });
    // Binding comes before the thread starts, so port_ is set when listening begins; the wait
    // below lets a test connect as soon as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestCdn::~TestCdn() {
    {
        std::lock_guard lock(mutex_);
        // Both flags are set before stop(): a provider still waiting on changed_ would otherwise
        // keep its worker busy and the join below from returning.
        stopping_ = true;
        released_ = true;
    }
    changed_.notify_all();
    server_.stop();
    thread_.join();
}

std::string TestCdn::Root() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void TestCdn::SetFault(const std::string& path, CdnFault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = fault;
}

void TestCdn::SetETag(const std::string& path, std::string etag) {
    std::lock_guard lock(mutex_);
    etags_[path] = std::move(etag);
}

void TestCdn::GatherFirst(size_t count) {
    std::lock_guard lock(mutex_);
    gatherCount_ = count;
    gathered_ = 0;
    gatherOpen_ = false;
}

void TestCdn::HoldAfter(const std::string& path, size_t bytes) {
    std::lock_guard lock(mutex_);
    holdPath_ = path;
    holdBytes_ = bytes;
    // Clearing both flags arms a new hold. held_ stays true after a release, so without this
    // WaitUntilHeld would return at once.
    held_ = released_ = false;
}

bool TestCdn::WaitUntilHeld(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return held_; });
}

void TestCdn::ReleaseHold() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        holdPath_.clear();
    }
    changed_.notify_all();
}

size_t TestCdn::MaxConcurrent() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

std::vector<CdnRequest> TestCdn::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t TestCdn::RequestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& request : requests_)
        count += request.path == path;
    return count;
}

// Expects the caller to hold mutex_. With times = 2, two requests get the fault and the count
// rests at 0, which means used up; a negative count is not lowered and so never runs out.
std::optional<CdnFault> TestCdn::TakeFault(const std::string& path) {
    auto it = faults_.find(path);
    if (it == faults_.end() || it->second.times == 0) return std::nullopt;
    CdnFault fault = it->second;
    if (it->second.times > 0) --it->second.times;
    return fault;
}

void TestCdn::Handle(const httplib::Request& request, httplib::Response& response) {
    const std::string path = request.path;
    CdnRequest record{path, request.get_header_value("Range"), request.get_header_value("If-Range"), 0};
    std::unique_lock lock(mutex_);
    auto fault = TakeFault(path);
    auto file = PackSys::JoinInside(folder_, path.substr(1));
    auto bytes = file.empty() ? std::nullopt : PackSys::ReadWholeFile(file);
    if (fault && fault->status) {
        record.status = fault->status;
    } else if (!bytes) {
        record.status = 404;
    }
    if (record.status) {
        requests_.push_back(record);
        response.status = record.status;
        response.set_content("error", "text/plain");
        return;
    }
    // The gzip answer sends the whole file whatever range was asked for, carries no ETag and is
    // left out of concurrent_.
    if (fault && fault->gzip) {
        const auto packed = Gzip::Compress(*bytes);
        record.status = 200;
        requests_.push_back(record);
        response.set_header("Content-Encoding", "gzip");
        response.set_content(std::string(packed.begin(), packed.end()), "application/octet-stream");
        return;
    }
    // The hash is taken before the corrupt fault touches the bytes, so a damaged body still
    // carries the good file's ETag.
    std::string etag = etags_.count(path)
                           ? etags_[path]
                           : "\"" + PackSys::ToHex(PackSys::Sha256::Of(*bytes)).substr(0, 16) + "\"";
    size_t from = 0;
    // A range counts only when If-Range repeats the current ETag; otherwise the whole file goes
    // out with 200. Resuming at 100 in a 1000-byte file answers "bytes 100-999/1000". The size
    // test also keeps an empty file out of this branch, where size() - 1 would wrap.
    if (!request.ranges.empty() && request.get_header_value("If-Range") == etag &&
        request.ranges[0].first >= 0 && static_cast<size_t>(request.ranges[0].first) < bytes->size()) {
        from = static_cast<size_t>(request.ranges[0].first);
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                 std::to_string(bytes->size() - 1) + "/" +
                                                 std::to_string(bytes->size()));
    } else {
        response.status = 200;
    }
    record.status = response.status;
    requests_.push_back(record);
    response.set_header("ETag", etag);
    if (fault && fault->corrupt && from < bytes->size()) (*bytes)[0] ^= 0xFF;

    auto body = std::make_shared<std::vector<uint8_t>>(bytes->begin() + static_cast<std::ptrdiff_t>(from),
                                                       bytes->end());
    const size_t begin = from;
    const bool gather = path.ends_with(".bundle") && gatherCount_ > 0 && gathered_ < gatherCount_;
    if (gather) ++gathered_;
    ++concurrent_;
    maxConcurrent_ = std::max(maxConcurrent_, concurrent_);
    lock.unlock();
    changed_.notify_all();

    auto sent = std::make_shared<size_t>(0);
    response.set_chunked_content_provider(
        "application/octet-stream",
        [this, body, begin, fault, gather, sent, path](size_t, httplib::DataSink& sink) {
            std::unique_lock guard(mutex_);
            if (gather) {
                changed_.wait_for(guard, std::chrono::seconds(60), [&] {
                    // gatherOpen_ stays true once the count is reached, so a waiter that wakes
                    // after another body has ended still goes on.
                    if (concurrent_ >= gatherCount_) gatherOpen_ = true;
                    return stopping_ || gatherOpen_;
                });
            }
            if (fault && fault->stall) {
                changed_.wait(guard, [&] { return stopping_; });
                return false;
            }
            size_t end = body->size();
            if (fault && fault->cutAfter) end = std::min(end, *fault->cutAfter);
            bool holding = path == holdPath_ && !released_;
            // The hold is measured from the start of the file, cutAfter from the start of this
            // body. With a hold at 1000, a transfer resumed at 400 sends 600 bytes, and one
            // resumed at 1000 or later sends none.
            size_t holdAt = holdBytes_ > begin ? holdBytes_ - begin : 0;
            if (holding) end = std::min(end, holdAt);
            // Sending runs unlocked, so a slow client does not block other requests or the test's
            // own queries.
            guard.unlock();
            while (*sent < end) {
                size_t n = std::min<size_t>(64 * 1024, end - *sent);
                if (!sink.write(reinterpret_cast<const char*>(body->data() + *sent), n)) return false;
                *sent += n;
            }
            if (holding) {
                guard.lock();
                held_ = true;
                changed_.notify_all();
                changed_.wait(guard, [&] { return released_; });
                // A released hold drops the connection instead of finishing the body, so the
                // client has to ask again for the rest.
                return false;
            }
            if (fault && fault->cutAfter) return false;
            sink.done();
            return true;
        },
        [this](bool) {
            {
                std::lock_guard guard(mutex_);
                // This runs for completed and broken-off bodies alike, so a failed transfer leaves
                // the count too.
                --concurrent_;
            }
            changed_.notify_all();
        });
}

} // namespace KXTest
