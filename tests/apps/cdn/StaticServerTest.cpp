// kx-cdn as a static server: the same answers as nginx to ranges and validators, escapes refused,
// memory flat under large parallel downloads, an exclusive port, a bounded crash sink.
#include <gtest/gtest.h>

#include <httplib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include "support/CdnProcess.h"
#include "support/NginxProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The parts of a response that the tests compare. `status` stays 0 when no response came, so a
// failed connection shows up as a wrong status.
struct Answer {
    int status = 0;
    std::string contentRange;
    std::string body;
    httplib::Headers headers;
};

// A missing header gives empty text, the same as an empty one. The lookup ignores case, as httplib
// compares header names that way.
std::string Header(const httplib::Headers& headers, const std::string& key) {
    const auto found = headers.find(key);
    return found == headers.end() ? std::string() : found->second;
}

// Uses a new client for each request, so no connection state carries over from one case to the
// next.
Answer Get(int port, const std::string& path, const httplib::Headers& headers, bool head = false) {
    httplib::Client client("127.0.0.1", port);
    const auto result = head ? client.Head(path.c_str(), headers) : client.Get(path.c_str(), headers);
    if (!result) return {};
    return {result->status, result->get_header_value("Content-Range"), result->body, result->headers};
}

// Gives each test its own temporary folder with two small files under `content`. They are written
// in the constructor, before a test body starts a server on them. The range cases count on `a.txt`
// being exactly the five bytes "hello".
class StaticServer : public testing::Test {
protected:
    StaticServer() {
        fs::create_directories(content());
        std::ofstream(content() / "a.txt") << "hello";
        std::ofstream(content() / "BasePackage.version") << "1.0.0";
    }
    fs::path content() const { return dir.path() / "content"; }

    KXTest::TempDir dir;
};

TEST_F(StaticServer, RangesAndValidatorsAnswerAsNginxDoes) {
    if (!KXTest::NginxProcess::Program()) GTEST_SKIP() << "nginx is not installed (./kx deps installs it)";
    KXTest::CdnProcess cdn({"--content", content().string()});
    KXTest::NginxProcess nginx(content());

    // The validators differ in spelling between servers; each server is asked with its own.
    enum class IfRange { None, OwnETag, OwnDate, Other };
    // Offsets refer to the five bytes of "hello", so the last valid one is 4: "bytes=5-" starts
    // past the end and gives 416, while "bytes=-9" asks for more than there is and gives the whole
    // file as a 206. A null `body` is not compared, which leaves the text of error pages free.
    const struct {
        const char* range;
        IfRange ifRange;
        int status;
        const char* contentRange;
        const char* body;
    } cases[] = {
        {nullptr, IfRange::None, 200, "", "hello"},
        {"bytes=1-3", IfRange::None, 206, "bytes 1-3/5", "ell"},
        {"bytes=0-9", IfRange::None, 206, "bytes 0-4/5", "hello"},
        {"bytes=2-", IfRange::None, 206, "bytes 2-4/5", "llo"},
        {"bytes=-2", IfRange::None, 206, "bytes 3-4/5", "lo"},
        {"bytes=-9", IfRange::None, 206, "bytes 0-4/5", "hello"},
        {"bytes=5-", IfRange::None, 416, "bytes */5", nullptr},
        {"bytes=99999999-4", IfRange::None, 416, "bytes */5", nullptr},
        {"bytes=-0", IfRange::None, 416, "bytes */5", nullptr},
        {"bytes=abc", IfRange::None, 416, "bytes */5", nullptr},
        {"items=0-1", IfRange::None, 200, "", "hello"},
        {"bytes=1-2", IfRange::OwnETag, 206, "bytes 1-2/5", "el"},
        {"bytes=1-2", IfRange::OwnDate, 206, "bytes 1-2/5", "el"},
        {"bytes=1-2", IfRange::Other, 200, "", "hello"},
    };
    // Both servers run through the same table: nginx confirms that the expected values are right,
    // and kx-cdn is held to them.
    for (const int port : {cdn.port(), nginx.port()}) {
        const Answer plain = Get(port, "/content/a.txt", {});
        // Fatal, because the validators for the If-Range cases are taken from this response.
        ASSERT_EQ(plain.status, 200) << "port " << port;
        const std::string etag = Header(plain.headers, "ETag");
        const std::string date = Header(plain.headers, "Last-Modified");
        EXPECT_FALSE(etag.empty()) << port;
        EXPECT_FALSE(date.empty()) << port;
        for (const auto& c : cases) {
            httplib::Headers headers;
            if (c.range) headers.emplace("Range", c.range);
            if (c.ifRange == IfRange::OwnETag) headers.emplace("If-Range", etag);
            if (c.ifRange == IfRange::OwnDate) headers.emplace("If-Range", date);
            // The quotes make it a well-formed entity tag, so it is refused for not matching and
            // the range is ignored.
            if (c.ifRange == IfRange::Other) headers.emplace("If-Range", "\"another-version\"");
            const Answer answer = Get(port, "/content/a.txt", headers);
            const std::string server = port == cdn.port() ? "kx-cdn" : "nginx";
            const std::string what = server + " " + (c.range ? c.range : "(no range)");
            EXPECT_EQ(answer.status, c.status) << what;
            EXPECT_EQ(answer.contentRange, c.contentRange) << what;
            if (c.body) {
                EXPECT_EQ(answer.body, c.body) << what;
            }
        }
        // HEAD must announce the length of the body that GET would send, without sending it.
        const Answer head = Get(port, "/content/a.txt", {}, true);
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(Header(head.headers, "Content-Length"), "5");
        EXPECT_TRUE(head.body.empty());
        // An encoded NUL, which would end a C string right after "BasePackage.version", an escape
        // that is not hexadecimal, and one with a single digit.
        for (const char* bad : {"/content/BasePackage.version%00.txt", "/content/%zz", "/content/%4"})
            EXPECT_EQ(Get(port, bad, {}).status, 400) << port << " " << bad;
    }
}

TEST_F(StaticServer, TypesFollowTheExtensionAndPathsStayInTheFolder) {
    std::ofstream(content() / "x.bundle") << "KXBN";
    // Lies beside the content folder, so a path that got out would find a real file and answer
    // 200.
    std::ofstream(dir.path() / "secret.txt") << "outside";
    KXTest::CdnProcess cdn({"--content", content().string()});
    const struct {
        const char* path;
        int status;
        const char* type;
    } cases[] = {
        {"/content/x.bundle", 200, "application/octet-stream"},
        {"/content/a.txt", 200, "text/plain; charset=utf-8"},
        {"/content/../secret.txt", 400, nullptr},
        {"/content/%2e%2e/secret.txt", 400, nullptr},
        {"/content/missing", 404, nullptr},
    };
    for (const auto& c : cases) {
        const Answer answer = Get(cdn.port(), c.path, {});
        EXPECT_EQ(answer.status, c.status) << c.path;
        if (c.type) {
            EXPECT_EQ(Header(answer.headers, "Content-Type"), c.type);
        }
    }
}

// The peak resident memory of a process in kB, from the Linux status file, or -1 if the entry
// cannot be read. Being a high-water mark, it also catches a spike that is over by the time of the
// call.
long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value) return value;
    }
    return -1;
}

TEST_F(StaticServer, LargeFilesStreamWithFlatMemory) {
    // 1 GiB.
    constexpr std::uint64_t size = std::uint64_t{1} << 30;
    {
        std::ofstream big(content() / "big.bundle", std::ios::binary);
        // Writing only the last byte gives the file its full size without writing the rest. The
        // enclosing scope closes the file before the server starts.
        big.seekp(static_cast<std::streamoff>(size - 1));
        big.put('\1');
    }
    KXTest::CdnProcess cdn({"--content", content().string()});
    // The baseline is taken before any download, so the server's own start-up cost is not counted.
    const long before = PeakKilobytes(cdn.pid());
    std::vector<std::thread> clients;
    // Each thread adds only to its own element and the vector is not resized, so no lock is
    // needed; the sums are read after the joins.
    std::vector<std::uint64_t> received(3, 0);
    for (std::size_t i = 0; i < received.size(); ++i)
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", cdn.port());
            client.set_read_timeout(120);
            // Counts the bytes and drops them, so the test does not hold the file either;
            // returning true keeps the download going.
            client.Get("/content/big.bundle", [&](const char*, std::size_t n) {
                received[i] += n;
                return true;
            });
        });
    for (auto& client : clients)
        client.join();
    for (const auto bytes : received)
        EXPECT_EQ(bytes, size);
    const long after = PeakKilobytes(cdn.pid());
    // Three whole copies would be 3 GiB; streaming needs a buffer per request.
    EXPECT_LT(after - before, 64 * 1024) << "peak grew from " << before << " kB to " << after << " kB";
}

TEST_F(StaticServer, APortInUseIsAnErrorAtStart) {
    KXTest::CdnProcess first({"--content", content().string()});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string program = KX_BINARY_DIR "/bin/kx-cdn";
        const std::string port = std::to_string(first.port());
        // On success this does not return: the child becomes a second server asked to use the
        // first one's port.
        execl(program.c_str(), program.c_str(), "--port", port.c_str(), "--crash-log", "/dev/null",
              static_cast<char*>(nullptr));
        // Reached only if the program could not be started. 127 keeps that apart from the expected
        // exit code 1, and _exit skips the exit handlers inherited from the test process.
        _exit(127);
    }
    int status = 0;
    // A server that did get the port would run on without end, so the wait polls and gives up
    // after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Killed and reaped before FAIL, which returns from the test and would leave the child
            // running.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "a second kx-cdn listens on a port the first one holds";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Death by a signal fails here as well, not only another exit code.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
}

TEST_F(StaticServer, TheCrashSinkBoundsWhatItReceivesHoweverItIsSent) {
    KXTest::CdnProcess cdn;
    httplib::Client client("127.0.0.1", cdn.port());
    // 2 MiB of blanks. The provider below states no length, so the body goes out chunked, in 32
    // pieces of 64 KiB, and its size cannot be known from a header.
    const std::string big(2 << 20, ' ');
    const auto chunked = client.Post(
        "/crash", [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset < big.size()) return sink.write(big.data() + offset, std::min<std::size_t>(65536, big.size() - offset));
            sink.done();
            return true;
        },
        "application/json");
    // The server may close the connection before the whole body was sent; either way nothing is kept.
    if (chunked) {
        EXPECT_EQ(chunked->status, 413);
    }
    // A report of 100,011 characters, sent under a form content type that does not match its JSON;
    // it must still be accepted and stored unchanged.
    const std::string report = "{\"text\":\"" + std::string(100000, 'x') + "\"}";
    const auto form = client.Post("/crash", report, "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    std::ifstream log(cdn.folder() / "crash.jsonl");
    std::string line;
    std::getline(log, line);
    // The first line being this report shows that the oversized body left nothing before it.
    EXPECT_EQ(line, report);
    EXPECT_FALSE(std::getline(log, line)) << "more than the one report was kept";
}

} // namespace
