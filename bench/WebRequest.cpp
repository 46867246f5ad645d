// Per-request cost of a WebRequest GET (worker thread, main-thread completion) against a bare libcurl
// easy call to the same local server in the same run. Both keep their connection open between requests.
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include "platform/engine/async/MainThread.h"
#include "platform/engine/io/WebRequest.h"
#include "platform/engine/io/WebTransport.h"

namespace {

class Server {
public:
    Server() {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello, bench", "text/plain");
        });
        server_.set_tcp_nodelay(true);
        // The port is picked and bound here, before the thread starts, so Url is right as soon as
        // the constructor returns. Zero or less means that no port was bound.
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind the bench server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for the listening loop to run, so that no benchmark times the server's start.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~Server() {
        // Stopping makes listen_after_bind return, which lets the join finish. The join has to
        // happen here, because destroying a thread that is still joinable ends the process.
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hello"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// libcurl takes any return value other than the full byte count as a write error and fails the
// transfer, so the data is dropped but reported as consumed.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

void BM_CurlEasyGet(benchmark::State& state) {
    Server server;
    const std::string url = server.Url();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    for (auto _ : state) {
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    }
    curl_easy_cleanup(easy);
}
// The server answers on another thread, so wall-clock time is measured; the calling thread's CPU
// time would leave out the waiting.
BENCHMARK(BM_CurlEasyGet)->UseRealTime();

void BM_WebRequestGet(benchmark::State& state) {
    Server server;
    const std::string url = server.Url();
    for (auto _ : state) {
        auto request = Engine::WebRequest::Get(url);
        auto operation = request->SendWebRequest();
        // The completion is posted to the main thread, which is this one, so the loop has to keep
        // running posted work or the operation would never be seen as done. It spins without
        // sleeping, which keeps sleep granularity out of the result.
        while (!operation->isDone())
            Engine::MainThread::RunPosted();
        if (request->result() != Engine::WebRequestResult::Success) state.SkipWithError("request failed");
    }
    // Runs while server is still alive, since locals are destroyed after this line, so the
    // transport closes its kept connection before the other end goes away.
    Engine::WebTransport::Shutdown();
}
BENCHMARK(BM_WebRequestGet)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
