/*
 * Runs the transfers on one background thread through libcurl's multi interface. Start and Abort
 * only queue work under a mutex and wake that thread; each round of Run takes the queues, moves
 * the transfers on, ends the finished and the late ones, and then waits for activity. A transfer
 * under way finishes through End, which takes it out of the map before calling its completion, so
 * the completion runs once. Completions normally run on the worker thread. Shutdown aborts what is
 * open and joins the thread, and a later Start launches a new one.
 */
#include "platform/engine/io/WebTransport.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <thread>

#include <curl/curl.h>

#include "platform/engine/log/Debug.h"
#include "platform/engine/time/Clock.h"

namespace Engine {

namespace {

// WebRequest::Finish builds its aborted outcome with the same words; keep the two in step.
constexpr const char* kAborted = "Request aborted";
// With a time-out pending the engine clock is looked at this often (ms): a test's stepped clock does
// not wake the thread.
constexpr int kDeadlinePollMs = 10;
// Only an upper bound on the wait: socket activity or curl_multi_wakeup ends the poll sooner.
constexpr int kIdlePollMs = 1000;

// EndLate also uses the time-out entry, so limits kept by the engine clock read the same as
// libcurl's own time-outs. Unlisted codes get libcurl's text.
std::string ErrorText(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "Unsupported protocol";
    case CURLE_URL_MALFORMAT:
        return "Malformed URL";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Cannot resolve proxy";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Cannot resolve destination host";
    case CURLE_COULDNT_CONNECT:
        return "Cannot connect to destination host";
    case CURLE_OPERATION_TIMEDOUT:
        return "Request timeout";
    case CURLE_GOT_NOTHING:
        return "Received no data in response";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
        return "Failed to receive data";
    case CURLE_SEND_ERROR:
        return "Failed to send data";
    case CURLE_TOO_MANY_REDIRECTS:
        return "Redirect limit exceeded";
    case CURLE_SSL_CONNECT_ERROR:
        return "Unable to complete SSL connection";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "SSL CA certificate error";
    case CURLE_FILE_COULDNT_READ_FILE:
        return "Cannot read file";
    case CURLE_OUT_OF_MEMORY:
        return "Out of memory";
    default:
        return curl_easy_strerror(code);
    }
}

bool IsFileUrl(const std::string& url) {
    return url.size() >= 7 && strncasecmp(url.c_str(), "file://", 7) == 0;
}

// The app's folders are plain paths; an absolute path names a local file.
std::string AsUrl(const std::string& url) {
    if (url.empty() || url.front() != '/') return url;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded = "file://";
    for (unsigned char c : url) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// One transfer with all that libcurl points to while it runs. Begin gives libcurl this object's
// address, so it must not move in memory, which is why it is held by unique_ptr.
struct Active {
    uint64_t id = 0;
    WebTransfer transfer;
    WebTransport::Completion completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<uint8_t> received;
    std::string url;
    // Engine clock time in seconds at which the transfer is given up; empty without a time-out.
    std::optional<double> deadline;
    double lastData = 0;
    // Tells a stop made by Receive from other write errors, which libcurl reports with the same
    // code.
    bool tooLarge = false;

    // The easy handle must be out of the multi handle by now: End removes it first, and after a
    // failed Begin it was never added. libcurl does not copy the header list, so the list lives as
    // long as the transfer.
    ~Active() {
        curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
    auto* active = static_cast<Active*>(user);
    const size_t bytes = size * count;
    const uint64_t limit = active->transfer.maxBytes;
    // Checked before appending, so received never grows past the limit: with a limit of 100 and 90
    // held, a chunk of 20 is refused whole, while one of 10 still fits. Returning fewer bytes than
    // were offered makes libcurl end the transfer.
    if (limit > 0 && active->received.size() + bytes > limit) {
        active->tooLarge = true;
        return 0;
    }
    active->received.insert(active->received.end(), data, data + bytes);
    if (active->transfer.stallSeconds > 0) active->lastData = Clock::Current().Now();
    return bytes;
}

// Header lines count as a sign of life for the stall limit as well. The full size must be
// returned, or libcurl fails the transfer.
size_t ReceiveHeader(char*, size_t size, size_t count, void* user) {
    auto* active = static_cast<Active*>(user);
    if (active->transfer.stallSeconds > 0) active->lastData = Clock::Current().Now();
    return size * count;
}

std::string TooLargeText(uint64_t limit) {
    return "Response larger than " + std::to_string(limit) + " bytes";
}

// An exception that left a completion on the worker thread would end the process, so it is logged
// here.
void Deliver(WebTransport::Completion& completion, WebTransferOutcome outcome) {
    try {
        completion(std::move(outcome));
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
}

WebTransferOutcome AbortedOutcome() {
    return WebTransferOutcome{WebTransferOutcome::Status::Aborted, 0, kAborted, {}};
}

// Set once the worker is gone at process exit, so late callers do not touch a destroyed object.
constinit std::atomic<bool> gWorkerGone{false};

class Worker {
public:
    static Worker& Instance() {
        static Worker worker;
        return worker;
    }

    // Stop joins the thread first, so the last completions have run before the flag is set.
    ~Worker() {
        Stop();
        gWorkerGone.store(true);
    }

    uint64_t Start(WebTransfer transfer, WebTransport::Completion completion) {
        auto active = std::make_unique<Active>();
        active->transfer = std::move(transfer);
        active->completion = std::move(completion);
        std::unique_lock lock(mutex_);
        active->id = nextId_++;
        const uint64_t id = active->id;
        // Tested before the thread is: Stop has moved thread_ away by now, and the next test would
        // launch a second thread while the first is still ending. The lock is released first
        // because the completion may call Start or Abort, which take it again. Here the completion
        // runs on the caller's thread.
        if (stopping_) {
            lock.unlock();
            Deliver(active->completion, AbortedOutcome());
            return id;
        }
        // True for the first transfer and again after a Stop.
        if (!thread_.joinable()) {
            multi_ = curl_multi_init();
            thread_ = std::thread(&Worker::Run, this, multi_);
        }
        starting_.push_back(std::move(active));
        curl_multi_wakeup(multi_);
        return id;
    }

    // An id that has already ended is harmless, as End finds nothing for it. While stopping there
    // is nothing to queue, since Run aborts whatever is left.
    void Abort(uint64_t id) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || stopping_) return;
        aborting_.push_back(id);
        curl_multi_wakeup(multi_);
    }

    void Stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stopping_ = true;
            curl_multi_wakeup(multi_);
            // Moved out so that the join can happen without the mutex, which the worker needs in
            // TakeRequests to see stopping_. A second Stop meanwhile finds no joinable thread and
            // returns.
            thread = std::move(thread_);
        }
        thread.join();
        std::lock_guard lock(mutex_);
        // Only after the join, as the worker uses the handle until it ends.
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
        aborting_.clear();
        // Lets the next Start launch a fresh thread.
        stopping_ = false;
    }

private:
    Worker() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    using ActiveMap = std::map<uint64_t, std::unique_ptr<Active>>;

    // The map is local to this thread and so needs no lock; other threads reach it only through
    // the two queues.
    void Run(CURLM* multi) {
        ActiveMap active;
        while (TakeRequests(multi, active)) {
            CollectFinished(multi, active);
            const bool deadlines = EndLate(multi, active);
            curl_multi_poll(multi, nullptr, 0, deadlines ? kDeadlinePollMs : kIdlePollMs, nullptr);
        }
        // The ids are copied first because End erases from the map.
        std::vector<uint64_t> remaining;
        for (const auto& entry : active)
            remaining.push_back(entry.first);
        for (uint64_t id : remaining)
            End(multi, active, id, AbortedOutcome());
    }

    // Starts what was queued and ends what was aborted; false once the worker is to stop.
    bool TakeRequests(CURLM* multi, ActiveMap& active) {
        std::vector<std::unique_ptr<Active>> starts;
        std::vector<uint64_t> aborts;
        bool stop = false;
        {
            // The lock covers only the swaps. Starting transfers and calling completions happen
            // without it, so a completion may itself call Start or Abort.
            std::lock_guard lock(mutex_);
            starts.swap(starting_);
            aborts.swap(aborting_);
            stop = stopping_;
        }
        for (auto& transfer : starts) {
            // A transfer that fails to begin never enters the map, so its completion is called
            // here and not by End.
            if (std::string error = Begin(multi, *transfer); !error.empty()) {
                Deliver(transfer->completion, {WebTransferOutcome::Status::Failed, 0, error, {}});
                continue;
            }
            const uint64_t id = transfer->id;
            active.emplace(id, std::move(transfer));
        }
        // Comes after the starts, so an abort queued in the same round as its own start still
        // finds the transfer.
        for (uint64_t id : aborts)
            End(multi, active, id, AbortedOutcome());
        // Returned only after the queues are handled, so that transfers queued just before a stop
        // are in the map for Run to abort.
        return !stop;
    }

    // Moves the transfers on and ends those libcurl reports done.
    static void CollectFinished(CURLM* multi, ActiveMap& active) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Active* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // Copied before End is called, since removing the handle makes the message invalid.
            // HTTP error statuses also arrive as CURLE_OK, because libcurl is not told to fail on
            // them; WebRequest sorts them out by response code.
            const CURLcode code = message->data.result;
            using Status = WebTransferOutcome::Status;
            // Tested first, as the code alone would show only a write error.
            if (transfer->tooLarge)
                End(multi, active, transfer->id,
                    {Status::Failed, 0, TooLargeText(transfer->transfer.maxBytes), {}});
            else if (code == CURLE_OK)
                End(multi, active, transfer->id, {WebTransferOutcome::Status::Answered, 0, {}, {}});
            else if (code == CURLE_FILE_COULDNT_READ_FILE)
                // Which file: a missing app file is otherwise hard to tell from another.
                End(multi, active, transfer->id,
                    {Status::Failed, 0, ErrorText(code) + " " + transfer->transfer.url, {}});
            else
                End(multi, active, transfer->id,
                    {WebTransferOutcome::Status::Failed, 0, ErrorText(code), {}});
        }
    }

    // Ends the transfers past their deadline or silent too long; true when some transfer has a limit.
    static bool EndLate(CURLM* multi, ActiveMap& active) {
        // The deadline is fixed at the start and data does not move it: 30 seconds from 100 ends
        // at 130. The stall limit counts from the last data: with 5 seconds and data last seen at
        // 112, the transfer ends at 117.
        const double now = Clock::Current().Now();
        std::vector<uint64_t> late;
        bool deadlines = false;
        for (const auto& [id, transfer] : active) {
            const int32_t stall = transfer->transfer.stallSeconds;
            if (!transfer->deadline && stall <= 0) continue;
            deadlines = true;
            if ((transfer->deadline && now >= *transfer->deadline) ||
                (stall > 0 && now - transfer->lastData >= stall))
                late.push_back(id);
        }
        // Ended in a second pass, since End erases from the map the first loop walks.
        for (uint64_t id : late)
            End(multi, active, id,
                {WebTransferOutcome::Status::Failed, 0, ErrorText(CURLE_OPERATION_TIMEDOUT), {}});
        return deadlines;
    }

    static void End(CURLM* multi, ActiveMap& active, uint64_t id, WebTransferOutcome outcome) {
        auto found = active.find(id);
        // Reached when an abort comes in after the transfer has already ended.
        if (found == active.end()) return;
        std::unique_ptr<Active> transfer = std::move(found->second);
        active.erase(found);
        // Must come before the easy handle is cleaned up, which happens when transfer goes out of
        // scope.
        curl_multi_remove_handle(multi, transfer->easy);
        // An aborted transfer reports code 0 and no data. A failed one still hands over its code
        // and the bytes received so far.
        if (outcome.status != WebTransferOutcome::Status::Aborted) {
            long code = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &code);
            outcome.responseCode = code;
            outcome.data = std::move(transfer->received);
        }
        Deliver(transfer->completion, std::move(outcome));
    }

    // Empty when the transfer is under way; otherwise why it could not start.
    static std::string Begin(CURLM* multi, Active& transfer) {
        const WebTransfer& request = transfer.transfer;
        transfer.url = AsUrl(request.url);
        // Looks at the converted address, so a POST to a plain absolute path is refused too.
        if (IsFileUrl(transfer.url) && (request.method != "GET" || request.body))
            return "A local file can only be read";
        transfer.easy = curl_easy_init();
        if (!transfer.easy) return ErrorText(CURLE_OUT_OF_MEMORY);
        CURL* easy = transfer.easy;
        curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
        // CollectFinished reads this pointer back to find the transfer a message belongs to.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        // Keeps libcurl from using signals, which do not suit a process with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Receive);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        // One redirect more than this ends in "Redirect limit exceeded".
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
        // A server may redirect to another web address, never to a local file.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

        bool contentType = false;
        for (const auto& [name, value] : request.headers) {
            contentType = contentType || strcasecmp(name.c_str(), "Content-Type") == 0;
            // "Name;" is how libcurl sends a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            // libcurl copies the line, so the local string may go at the end of each pass.
            transfer.headers = curl_slist_append(transfer.headers, line.c_str());
        }
        // The body goes at once, and libcurl's form content type is not ours to add.
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");
        // A name with nothing after the colon tells libcurl to leave out a header it would
        // otherwise add itself.
        if (request.body && !contentType)
            transfer.headers = curl_slist_append(transfer.headers, "Content-Type:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);

        if (request.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            // For other methods, such as PUT, the body options below make it a POST inside
            // libcurl, and CUSTOMREQUEST changes only the method word that is sent.
            if (request.method == "POST")
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
            else
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            const size_t size = request.body ? request.body->size() : 0;
            // The explicit size lets a body contain NUL bytes; without it libcurl would measure
            // the body as a C string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            // libcurl keeps this pointer and does not copy the body, which therefore has to stay
            // unchanged in the Active until the transfer ends.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body ? request.body->data() : "");
        }

        if (request.timeoutSeconds > 0) transfer.deadline = Clock::Current().Now() + request.timeoutSeconds;
        // Silence is counted from here, so a server that never answers also runs into the stall
        // limit.
        transfer.lastData = Clock::Current().Now();
        if (CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK)
            return curl_multi_strerror(code);
        return {};
    }

    // Guards the fields below, which callers and the worker share.
    std::mutex mutex_;
    std::thread thread_;
    CURLM* multi_ = nullptr;
    bool stopping_ = false;
    // Starts at 1, so the 0 that WebTransport::Start returns after the worker is gone matches no
    // transfer. It is not reset by Stop, so an old id cannot hit a newer transfer.
    uint64_t nextId_ = 1;
    std::vector<std::unique_ptr<Active>> starting_;
    std::vector<uint64_t> aborting_;
};

} // namespace

// Once the worker is gone the completion is dropped without being called.
uint64_t WebTransport::Start(WebTransfer transfer, Completion completion) {
    if (gWorkerGone.load()) return 0;
    return Worker::Instance().Start(std::move(transfer), std::move(completion));
}

void WebTransport::Abort(uint64_t id) {
    if (!gWorkerGone.load()) Worker::Instance().Abort(id);
}

// Blocks until the thread has ended; open transfers get their aborted completions before this
// returns.
void WebTransport::Shutdown() {
    if (!gWorkerGone.load()) Worker::Instance().Stop();
}

} // namespace Engine
