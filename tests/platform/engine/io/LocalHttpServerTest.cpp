// The test server is what every network test stands on, so its answers and faults are checked here
// with an independent client.
#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

namespace KXTest {
namespace {

// The port comes from the running server, so the server has to be constructed first. The read
// timeout bounds how long a call waits for data: a server that never answers ends the call with an
// empty result after five seconds instead of hanging the run.
httplib::Client ClientOf(const LocalHttpServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(std::chrono::seconds(5));
    return client;
}

TEST(LocalHttpServer, AnswersARouteWithItsStatusBodyAndHeaders) {
    LocalHttpServer server;
    server.On("/hello", Answer{.status = 201, .body = "hi", .headers = {{"X-Kind", "greeting"}}});
    auto client = ClientOf(server);

    // The route was registered without a query, so this also checks that the query plays no part
    // in matching. The answer names no Content-Type, and text/plain is expected as the default.
    auto result = client.Get("/hello?lang=en");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, "hi");
    EXPECT_EQ(result->get_header_value("X-Kind"), "greeting");
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain");

    auto missing = client.Get("/other");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(LocalHttpServer, RecordsEveryRequest) {
    LocalHttpServer server;
    auto client = ClientOf(server);
    // No route is set here. ASSERT_TRUE on an httplib result checks that an answer arrived,
    // whatever its status. The body is built with an explicit length of 3 because a plain literal
    // would end at the NUL, and the repeated id must be recorded twice.
    ASSERT_TRUE(client.Post("/upload?id=7&id=8", {{"X-Token", "abc"}}, std::string("a\0b", 3), "text/raw"));
    ASSERT_TRUE(client.Get("/second"));

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/upload");
    EXPECT_EQ(requests[0].query.count("id"), 2u);
    EXPECT_EQ(requests[0].Header("x-token"), "abc");
    EXPECT_EQ(requests[0].body, std::string("a\0b", 3));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].Header("X-Token"), std::nullopt);
}

TEST(LocalHttpServer, ResponderSeesTheRequest) {
    LocalHttpServer server;
    server.On("/echo", [](const RecordedRequest& request) { return Answer{.body = request.body}; });
    auto client = ClientOf(server);
    auto result = client.Post("/echo", "ping", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "ping");
}

TEST(LocalHttpServer, FaultsBreakTheAnswer) {
    LocalHttpServer server;
    // Sending 10 of the 1000 bytes leaves the body incomplete, and the client must report that as
    // an empty result, not as a short body.
    server.On("/cut", Answer{.body = std::string(1000, 'x'), .fault = Fault::CutBody, .sentBytes = 10});
    server.On("/drop", Answer{.fault = Fault::DropConnection});
    server.On("/late", Answer{.body = "late", .delay = std::chrono::milliseconds(20)});
    auto client = ClientOf(server);

    EXPECT_FALSE(client.Get("/cut"));
    EXPECT_FALSE(client.Get("/drop"));
    auto late = client.Get("/late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->body, "late");
}

TEST(LocalHttpServer, StoppingReleasesAStalledAnswer) {
    auto server = std::make_unique<LocalHttpServer>();
    server->On("/stall", Answer{.fault = Fault::Stall});
    auto client = ClientOf(*server);
    // The call blocks until the server goes, so it runs on its own thread. It borrows the client
    // by reference, which holds because the client is declared before the future and so outlives
    // it.
    auto pending = std::async(std::launch::async, [&client] { return bool(client.Get("/stall")); });
    // Without this wait the server could be destroyed before the request reached it, and the test
    // would see a refused connection instead of a released stall.
    ASSERT_TRUE(server->WaitForRequests(1, std::chrono::seconds(60)));

    server.reset();
    EXPECT_FALSE(pending.get());
}

TEST(LocalHttpServer, ServesAFolderWithRanges) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    std::ofstream(dir.path() / "sub" / "data.bin", std::ios::binary) << "0123456789";
    LocalHttpServer server;
    server.ServeFolder("/cdn", dir.path());
    auto client = ClientOf(server);

    auto whole = client.Get("/cdn/sub/data.bin");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, "0123456789");

    // An open range starting at offset 4 of ten bytes leaves the six bytes "456789", answered with
    // 206 instead of 200.
    auto part = client.Get("/cdn/sub/data.bin", {{"Range", "bytes=4-"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "456789");

    auto outside = client.Get("/cdn/../data.bin");
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->status, 404);
}

} // namespace
} // namespace KXTest
