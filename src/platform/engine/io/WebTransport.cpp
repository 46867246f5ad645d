/*
 * Runs web requests and local file reads on one worker thread over a libcurl multi handle. Start
 * and Abort only queue work under a mutex and wake that thread, which then begins, moves on,
 * resumes, times out and ends transfers in a loop. libcurl's callbacks run inside that loop and
 * record what arrived, or why to stop, in the transfer's Active record, which the worker reaches
 * without a lock once it has left the queue. A transfer that has begun leaves through End, which
 * detaches it from libcurl before calling its completion.
 */
#include "platform/engine/io/WebTransport.h"

#include <algorithm>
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

constexpr const char* kAborted = "Request aborted";
// With a time-out pending the engine clock is looked at this often (ms): a test's stepped clock does
// not wake the thread.
constexpr int kDeadlinePollMs = 10;
// The longest sleep with no limit or pause pending. Start, Abort and Stop cut it short with
// curl_multi_wakeup, so it does not delay them.
constexpr int kIdlePollMs = 1000;

// Codes without a case here get libcurl's own text. The worker also uses this for conditions it
// finds itself, such as a passed deadline.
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
    // The byte must be unsigned: a UTF-8 byte such as 0xC3 then splits into 12 and 3 and gives
    // "%C3", while a negative char would index outside kHex.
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

std::string Trim(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// Changes ASCII letters only, whatever the locale, so header names and codings compare the same
// everywhere.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The codings of a comma-separated list, lower case, without their weights.
std::vector<std::string> Codings(std::string_view list) {
    // "gzip;q=0.5, , BR" gives "gzip" and "br": the weight is cut at ';' and blank items are
    // dropped.
    std::vector<std::string> codings;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        item = item.substr(0, item.find(';'));
        if (std::string coding = Lower(Trim(item)); !coding.empty()) codings.push_back(std::move(coding));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return codings;
}

// Names match in any case and the first match wins. A header present with an empty value gives an
// empty string, not nullopt; Begin relies on this to tell a caller's own header from none.
std::optional<std::string> HeaderValue(const std::vector<std::pair<std::string, std::string>>& headers,
                                       const char* name) {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name) == 0) return value;
    return std::nullopt;
}

// Empty when `contentEncoding` is one the request asked for; otherwise the refusal, naming it. libcurl
// is never asked to decode, so an encoded body would be kept, hashed or resumed onto as it came.
std::string RefusedEncoding(const std::vector<std::pair<std::string, std::string>>& requestHeaders,
                            std::string_view contentEncoding) {
    // The "identity" default mirrors the header Begin adds when the caller names no
    // Accept-Encoding; the two must stay in step.
    const auto accepted = Codings(HeaderValue(requestHeaders, "Accept-Encoding").value_or("identity"));
    // Each coding of the answer has to be accepted: with only "gzip" asked for, "gzip, br" is
    // refused because of "br". No Content-Encoding gives an empty list and passes.
    for (const std::string& coding : Codings(contentEncoding))
        if (coding != "identity" && std::find(accepted.begin(), accepted.end(), coding) == accepted.end())
            return "Response has Content-Encoding " + Trim(contentEncoding) + ", which was not asked for";
    return {};
}

// One transfer from Start to its completion. libcurl holds its address as private and callback
// data, so the object must not move; handing its unique_ptr from the queue to the map leaves the
// address as it is.
struct Active {
    uint64_t id = 0;
    WebTransfer transfer;
    WebTransport::Completion completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<uint8_t> received;
    // Counts accepted bytes, whether they went to the sink or into `received`.
    uint64_t receivedBytes = 0;
    std::string url;
    // An absolute engine clock time, unset when the request has no time-out.
    std::optional<double> deadline;
    // Engine time of the last sign of life: set at Begin, by both callbacks and on a resume.
    // EndLate measures silence from here.
    double lastData = 0;
    WebResponseHead head;
    bool headDelivered = false;
    bool paused = false;
    // Why the transfer was stopped from one of its callbacks, and whether that refused the answer.
    std::string failure;
    bool refused = false;

    // By now the easy handle must be off the multi handle, which End sees to. Both pointers may
    // still be null when Begin gave up early.
    ~Active() {
        curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

std::string TooLargeText(uint64_t limit) {
    return "Response larger than " + std::to_string(limit) + " bytes";
}

// Once the final answer's headers are in: refuses an encoding nobody asked for, then asks the sink.
bool DeliverHead(Active& active) {
    // Set before anything can refuse, so the sink is asked at most once, even when a paused chunk
    // is handed over again.
    active.headDelivered = true;
    long code = 0;
    curl_easy_getinfo(active.easy, CURLINFO_RESPONSE_CODE, &code);
    active.head.status = code;
    // The encoding check comes first, so a sink never sees the head of an answer refused for its
    // encoding.
    if (std::string refused = RefusedEncoding(active.transfer.headers, active.head.Header("content-encoding"));
        !refused.empty()) {
        active.failure = std::move(refused);
        active.refused = true;
        return false;
    }
    if (active.transfer.sink && !active.transfer.sink->OnHead(active.head)) {
        active.failure = "The answer was refused";
        active.refused = true;
        return false;
    }
    return true;
}

bool Keep(Active& active, const char* data, size_t bytes) {
    if (const auto& sink = active.transfer.sink) {
        if (sink->OnBody(reinterpret_cast<const uint8_t*>(data), bytes)) return true;
        active.failure = "The body was refused";
        return false;
    }
    const uint64_t limit = active.transfer.maxBytes;
    // With a limit of 100 and 90 bytes held, a chunk of 20 makes 110 and fails without being
    // added; a chunk of 10 reaches exactly 100 and passes.
    if (limit > 0 && active.receivedBytes + bytes > limit) {
        active.failure = TooLargeText(limit);
        return false;
    }
    active.received.insert(active.received.end(), data, data + bytes);
    return true;
}

// Returning a count other than `bytes` makes libcurl break the transfer off with a write error.
// The reason is left in `failure`, which Outcome reads before libcurl's code.
size_t Receive(char* data, size_t size, size_t count, void* user) {
    auto* active = static_cast<Active*>(user);
    const size_t bytes = size * count;
    const double now = Clock::Current().Now();
    active->lastData = now;
    if (!active->headDelivered && !DeliverHead(*active)) return 0;
    const auto& pacer = active->transfer.pacer;
    if (pacer && !pacer->MayReceive(now)) {
        // libcurl keeps these bytes and hands them over again after the resume.
        active->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!Keep(*active, data, bytes)) return 0;
    active->receivedBytes += bytes;
    // Reported only after the bytes were accepted, so a chunk held back by a pause is charged to
    // the pacer once.
    if (pacer) pacer->Received(bytes, now);
    return bytes;
}

size_t ReceiveHeader(char* data, size_t size, size_t count, void* user) {
    auto* active = static_cast<Active*>(user);
    active->lastData = Clock::Current().Now();
    const size_t bytes = size * count;
    // libcurl passes one header line per call without a terminating zero, hence the view with an
    // explicit length.
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // Each answer of a redirect chain starts its own header list; only the last one counts.
        active->head.headers.clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        active->head.headers.emplace_back(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
    }
    return bytes;
}

// Completions run on the worker thread, where an escaping exception would terminate the process,
// so standard exceptions are logged instead.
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

    // Stop has to come first: it joins the thread while the mutex and queues still exist, and
    // completions it triggers can still call into this object.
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
        // Checked before joinable(): while Stop is joining, thread_ has been moved away and looks
        // unstarted, and a second thread would otherwise be launched.
        if (stopping_) {
            // The completion may call Start or Abort, which take this same non-recursive mutex.
            // Here it has already run by the time the id is returned.
            lock.unlock();
            Deliver(active->completion, AbortedOutcome());
            return id;
        }
        // True on first use and again after a Stop, so the multi handle and the thread are made
        // together.
        if (!thread_.joinable()) {
            multi_ = curl_multi_init();
            curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
            thread_ = std::thread(&Worker::Run, this, multi_);
        }
        starting_.push_back(std::move(active));
        curl_multi_wakeup(multi_);
        return id;
    }

    void Abort(uint64_t id) {
        std::lock_guard lock(mutex_);
        // Without a thread nothing is in flight, and during a stop everything left ends as Aborted
        // anyway.
        if (!thread_.joinable() || stopping_) return;
        // Only a request: if the transfer finishes before the worker takes the id, its real
        // outcome is delivered and End ignores the id.
        aborting_.push_back(id);
        curl_multi_wakeup(multi_);
    }

    // Must run on a thread other than the worker, which cannot join itself. A second caller
    // arriving during the join finds no joinable thread and returns without waiting.
    void Stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            stopping_ = true;
            curl_multi_wakeup(multi_);
            thread = std::move(thread_);
        }
        // Joined without the lock, because the worker needs the mutex in TakeRequests and its last
        // completions may call Start.
        thread.join();
        std::lock_guard lock(mutex_);
        // Only after the join, since Run uses this handle to the end and takes every easy handle
        // off it first.
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
        aborting_.clear();
        // Cleared last, together with the old handle, so the next Start sees either a stop in
        // progress or a clean slate.
        stopping_ = false;
    }

private:
    Worker() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    using ActiveMap = std::map<uint64_t, std::unique_ptr<Active>>;

    void Run(CURLM* multi) {
        ActiveMap active;
        while (TakeRequests(multi, active)) {
            // Finished transfers are collected before EndLate looks at the clock, so an answer
            // completed in this pass is not reported as timed out.
            CollectFinished(multi, active);
            const bool paused = ResumePaused(active);
            const bool deadlines = EndLate(multi, active);
            // Neither the engine clock nor a pacer can wake the poll, so limits and pauses need
            // the short interval.
            curl_multi_poll(multi, nullptr, 0, deadlines || paused ? kDeadlinePollMs : kIdlePollMs, nullptr);
        }
        std::vector<uint64_t> remaining;
        // The ids are copied first because End erases from the map being walked.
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
            // Queues and stop flag are read under one lock. Start refuses once stopping_ is set,
            // so a pass that sees the flag also holds the last queued transfers, and each still
            // gets its completion.
            std::lock_guard lock(mutex_);
            starts.swap(starting_);
            aborts.swap(aborting_);
            stop = stopping_;
        }
        for (auto& transfer : starts) {
            if (std::string error = Begin(multi, *transfer); !error.empty()) {
                // A transfer that could not begin never enters the map, so its completion is
                // called here rather than by End.
                Deliver(transfer->completion, {WebTransferOutcome::Status::Failed, 0, error, {}});
                continue;
            }
            const uint64_t id = transfer->id;
            active.emplace(id, std::move(transfer));
        }
        // Aborts follow starts, so a transfer started and aborted before the worker woke is
        // already in the map and is found.
        for (uint64_t id : aborts)
            End(multi, active, id, AbortedOutcome());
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
            // Outcome is evaluated before End runs. That order matters: End removes the easy
            // handle, after which `message` is no longer valid, and destroys the transfer.
            End(multi, active, transfer->id, Outcome(*transfer, message->data.result));
        }
    }

    static WebTransferOutcome Outcome(Active& transfer, CURLcode code) {
        using Status = WebTransferOutcome::Status;
        // An answer without a body shows its head at the end.
        if (code == CURLE_OK && !transfer.headDelivered) DeliverHead(transfer);
        // Comes before the code: when a callback stopped the transfer, libcurl reports only a
        // write error.
        if (!transfer.failure.empty())
            return {transfer.refused ? Status::Refused : Status::Failed, 0, transfer.failure, {}};
        // A 404 also counts as Answered; End fills in the response code and data.
        if (code == CURLE_OK) return {Status::Answered, 0, {}, {}};
        // Which file: a missing app file is otherwise hard to tell from another.
        if (code == CURLE_FILE_COULDNT_READ_FILE)
            return {Status::Failed, 0, ErrorText(code) + " " + transfer.transfer.url, {}};
        return {Status::Failed, 0, ErrorText(code), {}};
    }

    // Lets paused transfers go on once their pacer allows; true when some transfer is still paused.
    static bool ResumePaused(ActiveMap& active) {
        const double now = Clock::Current().Now();
        bool paused = false;
        for (const auto& [id, transfer] : active) {
            if (!transfer->paused) continue;
            // The pacer is set here, since only Receive marks a transfer paused and does so only
            // on a pacer's refusal.
            if (!transfer->transfer.pacer->MayReceive(now)) {
                paused = true;
                continue;
            }
            // Cleared before the resume, as Receive may set it again inside curl_easy_pause;
            // clearing afterwards would lose that new pause and leave the transfer stuck.
            transfer->paused = false;
            transfer->lastData = now;
            // May deliver the held data at once, from inside this call, and pause again.
            curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
            paused = paused || transfer->paused;
        }
        return paused;
    }

    // Ends the transfers past their deadline or silent too long; true when some transfer has a limit.
    static bool EndLate(CURLM* multi, ActiveMap& active) {
        const double now = Clock::Current().Now();
        std::vector<uint64_t> late;
        bool deadlines = false;
        for (const auto& [id, transfer] : active) {
            // A paused transfer waits for its rate cap, not for the server.
            const double stall = transfer->paused ? 0 : transfer->transfer.stallSeconds;
            if (!transfer->deadline && stall <= 0) continue;
            deadlines = true;
            // Both limits are inclusive: with stallSeconds 30 and the last data at 100, the
            // transfer ends at 130. The deadline keeps running during a pause; only the stall
            // check is suspended.
            if ((transfer->deadline && now >= *transfer->deadline) ||
                (stall > 0 && now - transfer->lastData >= stall))
                late.push_back(id);
        }
        for (uint64_t id : late)
            End(multi, active, id,
                {WebTransferOutcome::Status::TimedOut, 0, ErrorText(CURLE_OPERATION_TIMEDOUT), {}});
        return deadlines;
    }

    static void End(CURLM* multi, ActiveMap& active, uint64_t id, WebTransferOutcome outcome) {
        auto found = active.find(id);
        // An id that has already ended is ignored, which keeps a late abort from calling the
        // completion twice.
        if (found == active.end()) return;
        std::unique_ptr<Active> transfer = std::move(found->second);
        active.erase(found);
        curl_multi_remove_handle(multi, transfer->easy);
        // An aborted outcome carries neither code nor data. A failed or timed-out one may carry
        // the part of the body collected so far.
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
        transfer.url = request.webOnly ? request.url : AsUrl(request.url);
        if (IsFileUrl(transfer.url) && (request.method != "GET" || request.body))
            return "A local file can only be read";
        transfer.easy = curl_easy_init();
        if (!transfer.easy) return ErrorText(CURLE_OUT_OF_MEMORY);
        CURL* easy = transfer.easy;
        curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        // Keeps libcurl from using signals, which are process-wide and unfit for a worker thread.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Receive);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
        // A server may redirect to another web address, never to a local file.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.webOnly ? "http,https" : "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

        if (request.sink) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024L);
        bool contentType = false;
        // Stated outright so that the server's choice matches what RefusedEncoding assumes.
        if (!HeaderValue(request.headers, "Accept-Encoding"))
            transfer.headers = curl_slist_append(transfer.headers, "Accept-Encoding: identity");
        for (const auto& [name, value] : request.headers) {
            contentType = contentType || strcasecmp(name.c_str(), "Content-Type") == 0;
            // "Name;" is how libcurl sends a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            transfer.headers = curl_slist_append(transfer.headers, line.c_str());
        }
        // The body goes at once, and libcurl's form content type is not ours to add.
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");
        if (request.body && !contentType)
            transfer.headers = curl_slist_append(transfer.headers, "Content-Type:");
        // libcurl keeps the pointer, not a copy, so the list lives in Active until the transfer is
        // over.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);

        if (request.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            if (request.method == "POST")
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
            else
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            const size_t size = request.body ? request.body->size() : 0;
            // The explicit size lets the body contain zero bytes; without it libcurl would measure
            // the body as a C string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            // The body is not copied either: it is read from the request held in Active. With no
            // body an empty string is passed, since a null pointer would make libcurl ask a read
            // callback for data.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body ? request.body->data() : "");
        }

        // Time spent in the queue does not count, because the clock is read when the worker begins
        // the transfer.
        if (request.timeoutSeconds > 0) transfer.deadline = Clock::Current().Now() + request.timeoutSeconds;
        transfer.lastData = Clock::Current().Now();
        if (CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK)
            return curl_multi_strerror(code);
        return {};
    }

    // Guards the members below. The map of running transfers is local to Run and needs no lock.
    std::mutex mutex_;
    std::thread thread_;
    CURLM* multi_ = nullptr;
    bool stopping_ = false;
    // Starts at 1, so the 0 that WebTransport::Start returns at process exit is never a transfer's
    // id.
    uint64_t nextId_ = 1;
    std::vector<std::unique_ptr<Active>> starting_;
    std::vector<uint64_t> aborting_;
};

} // namespace

// Compares exactly, so the name must be given in lower case, as ReceiveHeader stores it. The view
// points into `headers` and lasts only as long as that entry.
std::string_view WebResponseHead::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return value;
    return {};
}

uint64_t WebTransport::Start(WebTransfer transfer, Completion completion) {
    if (gWorkerGone.load()) return 0;
    return Worker::Instance().Start(std::move(transfer), std::move(completion));
}

void WebTransport::Abort(uint64_t id) {
    if (!gWorkerGone.load()) Worker::Instance().Abort(id);
}

void WebTransport::Shutdown() {
    // If no transfer was ever started, this creates the worker object, and Stop returns at once
    // for lack of a thread.
    if (!gWorkerGone.load()) Worker::Instance().Stop();
}

} // namespace Engine
