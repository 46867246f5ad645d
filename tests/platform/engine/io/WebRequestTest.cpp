/*
 * Runs web requests against a local server and local files and checks what the caller sees:
 * result, status code, error text, headers, body and decoded texture. A typical test sets routes
 * on the server, builds a request, sends it, then steps frames until the operation is done, since
 * completion is delivered while frames run and not from the send itself. Timeout tests move the
 * engine clock by hand and step frames of zero length, so engine time and real time stay apart.
 * Where a test acts on a request in flight, it first waits until the server has received it.
 */
#include <fstream>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/io/WebRequest.h"
#include "platform/engine/io/WebTransport.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

namespace KXTest {
namespace {

using Engine::WebRequest;
using Engine::WebRequestResult;

class WebRequestTest : public EngineFixture {
protected:
    // Sends the request and steps frames until it is done.
    std::shared_ptr<WebRequest> Send(std::shared_ptr<WebRequest> request) {
        // EXPECT is used because a gtest ASSERT needs a function returning void. If the wait runs
        // out, the failure is recorded with the URL and the caller still gets the request back,
        // unfinished.
        auto operation = request->SendWebRequest();
        EXPECT_TRUE(PumpUntil([&] { return operation->isDone(); })) << request->url();
        return request;
    }

    // Steps frames in which no engine time passes, while real time does; false if `limit` passes first.
    bool StepStillUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        // The limit is real time from a steady clock, while the zero step leaves the engine clock
        // where the test put it. The condition is tested before the limit, so one that already
        // holds returns true without a frame being stepped.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Step(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

// Encodes four-channel pixels in memory, so the picture tests need no files. PNG takes a row
// stride, width * 4 bytes here; JPEG takes a quality instead, 90, and stores no alpha.
std::string Encode(const std::vector<uint8_t>& rgba, int width, int height, bool png) {
    std::string out;
    // The callback captures nothing so that it converts to the plain function pointer stb expects;
    // the output string travels through the context pointer. It appends because stb may deliver
    // the data in several pieces.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (png)
        stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4);
    else
        stbi_write_jpg_to_func(append, &out, width, height, 4, rgba.data(), 90);
    return out;
}

TEST_F(WebRequestTest, GetCompletesOnTheMainThreadWithTheAnswer) {
    LocalHttpServer server;
    server.On("/config.txt", Answer{.body = "{\"resType\":4}"});
    auto request = WebRequest::Get(server.Url("/config.txt?v=1"));
    request->SetRequestHeader("X-Client", "kx");

    auto operation = request->SendWebRequest();
    bool completedOnMain = false;
    // Registered after sending, which is early enough: the request is not done before frames are
    // stepped, as the next check shows.
    operation->OnCompleted([&] { completedOnMain = Engine::MainThread::IsCurrent(); });
    EXPECT_FALSE(request->isDone());
    ASSERT_TRUE(PumpUntil([&] { return operation->isDone(); }));

    EXPECT_TRUE(completedOnMain);
    EXPECT_EQ(operation->webRequest(), request);
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->downloadHandler().text(), "{\"resType\":4}");
    // The body {"resType":4} is 13 bytes long; the backslashes belong to the C++ literal.
    EXPECT_EQ(request->downloadedBytes(), 13u);
    auto received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].query.find("v")->second, "1");
    EXPECT_EQ(received[0].Header("X-Client"), "kx");
}

class Loader : public Engine::Behaviour {
public:
    // Shared so that a test can keep the string and read it after the component has been
    // destroyed.
    std::shared_ptr<std::string> text = std::make_shared<std::string>();

    // The URL is taken by value because the coroutine outlives the call that starts it. The
    // string's pointer is copied into the coroutine before the await, so what follows the await
    // does not go through the component.
    Engine::Coroutine Load(std::string url) {
        auto result = text;
        auto request = WebRequest::Get(std::move(url));
        co_await request->SendWebRequest();
        *result = request->downloadHandler().text();
    }
};

TEST_F(WebRequestTest, ASequenceAwaitsTheRequest) {
    LocalHttpServer server;
    server.On("/config.txt", Answer{.body = "config"});
    auto* loader = Engine::GameObject::Create("loader")->AddComponent<Loader>();
    loader->StartCoroutine(loader->Load(server.Url("/config.txt")));
    // A non-empty string is the sign that the coroutine got past its await, since nothing else
    // writes to it.
    ASSERT_TRUE(PumpUntil([&] { return !loader->text->empty(); }));
    EXPECT_EQ(*loader->text, "config");
}

TEST_F(WebRequestTest, ASequenceWhoseOwnerIsDestroyedLetsItsRequestGo) {
    LocalHttpServer server;
    server.On("/late", Answer{.body = "late", .delay = std::chrono::milliseconds(20)});
    auto* loader = Engine::GameObject::Create("loader")->AddComponent<Loader>();
    auto text = loader->text;
    loader->StartCoroutine(loader->Load(server.Url("/late")));
    // The owner must be destroyed while the request is in flight, so the test waits until the
    // server has it.
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));

    Engine::Object::Destroy(loader->gameObject());
    // The condition never holds, so frames run for the whole limit. That gives the delayed answer
    // time to arrive and, if the coroutine were still alive, to fill the string.
    PumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(*text, "");
}

// One faulty answer and what the request must report for it. The name becomes part of the test's
// name, so it has to be unique and made of letters and digits. A responseCode of 0 means that no
// status line was received.
struct FailureCase {
    const char* name;
    Answer answer;
    WebRequestResult result;
    int64_t responseCode;
    const char* error;
};

class WebRequestFailure : public WebRequestTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(WebRequestFailure, ReportsResultAndError) {
    const FailureCase& failure = GetParam();
    LocalHttpServer server;
    server.On("/x", failure.answer);
    auto request = Send(WebRequest::Get(server.Url("/x")));
    EXPECT_EQ(request->result(), failure.result);
    EXPECT_EQ(request->responseCode(), failure.responseCode);
    EXPECT_EQ(request->error(), failure.error);
}

// A complete answer with an error status is a ProtocolError, and its error is the status line,
// with "Unknown Error" for a code such as 599. A transfer that breaks is a ConnectionError but
// keeps a status already received: the cut body reports 200 and the refused redirect 302, while
// the dropped connection reports 0. The redirect case requires that an HTTP answer cannot lead the
// request to a file: URL.
INSTANTIATE_TEST_SUITE_P(
    Answers, WebRequestFailure,
    testing::Values(FailureCase{"NotFound", Answer{.status = 404, .body = "none"},
                                WebRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found"},
                    FailureCase{"ServerError", Answer{.status = 503}, WebRequestResult::ProtocolError, 503,
                                "HTTP/1.1 503 Service Unavailable"},
                    FailureCase{"UnknownStatus", Answer{.status = 599}, WebRequestResult::ProtocolError, 599,
                                "HTTP/1.1 599 Unknown Error"},
                    FailureCase{
                        "CutBody",
                        Answer{.body = std::string(4096, 'x'), .fault = Fault::CutBody, .sentBytes = 100},
                        WebRequestResult::ConnectionError, 200, "Failed to receive data"},
                    FailureCase{"Dropped", Answer{.fault = Fault::DropConnection},
                                WebRequestResult::ConnectionError, 0, "Received no data in response"},
                    FailureCase{"RedirectToLocalFile",
                                Answer{.status = 302, .headers = {{"Location", "file:///etc/hostname"}}},
                                WebRequestResult::ConnectionError, 302, "Unsupported protocol"}),
    [](const auto& param) { return std::string(param.param.name); });

// One pairing of what the request asks for and the Content-Encoding the server claims.
struct EncodingCase {
    const char* name;
    const char* askFor; // the request's own Accept-Encoding; null: none of its own
    const char* answered;
    const char* error;  // empty: the answer is taken
};

class WebRequestEncoding : public WebRequestTest, public testing::WithParamInterface<EncodingCase> {};

TEST_P(WebRequestEncoding, AsksForIdentityAndRefusesWhatItDidNotAskFor) {
    const EncodingCase& c = GetParam();
    LocalHttpServer server;
    // The body is the same plain JSON in all cases; what varies is the header, so acceptance is
    // decided by the label and not by the bytes.
    server.On("/lookup", Answer{.body = "{\"cdn\":\"x\"}", .headers = {{"Content-Encoding", c.answered}}});
    auto request = WebRequest::Get(server.Url("/lookup"));
    if (c.askFor) request->SetRequestHeader("Accept-Encoding", c.askFor);
    Send(request);
    ASSERT_EQ(server.Requests().size(), 1u);
    // A request that sets no Accept-Encoding must still send one, "identity"; a value set by the
    // caller must go out unchanged.
    EXPECT_EQ(server.Requests()[0].Header("Accept-Encoding"), c.askFor ? c.askFor : "identity");
    EXPECT_EQ(request->error(), c.error);
    // Tests the first character: an empty expected error means the answer is accepted. A refused
    // answer must leave no text behind, unlike an error status, whose body stays readable.
    if (*c.error) {
        EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(request->downloadHandler().text(), "");
    } else {
        EXPECT_EQ(request->result(), WebRequestResult::Success);
    }
}

// A list is refused as soon as it holds an encoding that was not asked for, so "identity, br"
// fails although identity alone passes. "GZIP" matches "gzip;q=1.0, identity", so letter case and
// the quality value must not count in the comparison.
INSTANTIATE_TEST_SUITE_P(
    Encodings, WebRequestEncoding,
    testing::Values(
        EncodingCase{"UnaskedGzip", nullptr, "gzip", "Response has Content-Encoding gzip, which was not asked for"},
        EncodingCase{"UnaskedList", nullptr, "identity, br", "Response has Content-Encoding identity, br, which was not asked for"},
        EncodingCase{"Identity", nullptr, "identity", ""},
        EncodingCase{"AskedGzip", "gzip;q=1.0, identity", "GZIP", ""},
        EncodingCase{"AskedOtherThanSent", "br", "gzip", "Response has Content-Encoding gzip, which was not asked for"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WebRequestTest, AnErrorAnswerKeepsItsBody) {
    LocalHttpServer server;
    server.On("/missing", Answer{.status = 404, .body = "no such file"});
    auto request = Send(WebRequest::Get(server.Url("/missing")));
    EXPECT_EQ(request->downloadHandler().text(), "no such file");
}

TEST_F(WebRequestTest, RefusedConnectionIsAConnectionError) {
    std::string url;
    {
        // The server lives just long enough to yield a URL. Once the scope ends its port is
        // closed, and the request meets a refused connection.
        LocalHttpServer gone;
        url = gone.Url("/config.txt");
    }
    auto request = Send(WebRequest::Get(url));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Cannot connect to destination host");
    EXPECT_EQ(request->responseCode(), 0);
}

TEST_F(WebRequestTest, TimeoutEndsAStalledRequestWhenTheEngineClockPassesIt) {
    LocalHttpServer server;
    server.On("/stall", Answer{.fault = Fault::Stall});
    auto request = WebRequest::Get(server.Url("/stall"));
    request->SetTimeout(5);
    auto operation = request->SendWebRequest();
    // The clock may be moved only once the request is in flight; otherwise the test would not show
    // a stalled transfer being ended.
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));

    // 4.9 of the 5 seconds have passed, so 100 ms of real waiting must not end the request. The
    // further 0.2 makes 5.1 and must end it without any frame time being added.
    clock().Advance(4.9);
    EXPECT_FALSE(StepStillUntil([&] { return operation->isDone(); }, std::chrono::milliseconds(100)));
    clock().Advance(0.2);
    ASSERT_TRUE(StepStillUntil([&] { return operation->isDone(); }, std::chrono::seconds(10)));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request timeout");
}

TEST_F(WebRequestTest, TimeoutZeroWaitsForTheAnswer) {
    LocalHttpServer server;
    server.On("/slow", Answer{.body = "late", .delay = std::chrono::milliseconds(50)});
    auto request = WebRequest::Get(server.Url("/slow"));
    auto operation = request->SendWebRequest();
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));
    // No timeout was set, so the default has to mean no limit: even a leap of a million seconds
    // while the answer is delayed must not end the request.
    clock().Advance(1e6);
    ASSERT_TRUE(StepStillUntil([&] { return operation->isDone(); }, std::chrono::seconds(10)));
    EXPECT_EQ(request->result(), WebRequestResult::Success);
}

TEST_F(WebRequestTest, StallTimeoutEndsARequestWithoutDataWhenTheEngineClockPassesIt) {
    LocalHttpServer server;
    server.On("/stall", Answer{.fault = Fault::Stall});
    auto request = WebRequest::Get(server.Url("/stall"));
    request->SetStallTimeout(15);
    auto operation = request->SendWebRequest();
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));

    // The same pattern as for the overall timeout: 14.9 seconds stay below the limit of 15, and
    // 0.2 more make 15.1. Both limits report the same error text.
    clock().Advance(14.9);
    EXPECT_FALSE(StepStillUntil([&] { return operation->isDone(); }, std::chrono::milliseconds(100)));
    clock().Advance(0.2);
    ASSERT_TRUE(StepStillUntil([&] { return operation->isDone(); }, std::chrono::seconds(10)));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request timeout");
}

TEST_F(WebRequestTest, ResponseSizeLimitEndsAnEndlessBodyAndAcceptsOneThatFits) {
    LocalHttpServer server;
    server.On("/endless", Answer{.fault = Fault::Endless});
    server.On("/exact", Answer{.body = std::string(1 << 20, 'x')});
    auto endless = WebRequest::Get(server.Url("/endless"));
    // The limit is 1 << 20, or 1048576 bytes, the number quoted in the error. The endless body can
    // end in no other way, and the second request shows that the limit is inclusive: a body of
    // exactly that size succeeds.
    endless->SetMaxResponseBytes(1 << 20);
    Send(endless);
    EXPECT_EQ(endless->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(endless->error(), "Response larger than 1048576 bytes");

    auto exact = WebRequest::Get(server.Url("/exact"));
    exact->SetMaxResponseBytes(1 << 20);
    Send(exact);
    EXPECT_EQ(exact->result(), WebRequestResult::Success) << exact->error();
    EXPECT_EQ(exact->downloadedBytes(), 1u << 20);
}

TEST_F(WebRequestTest, PostSendsTheRawBodyWithoutExpectOrContentType) {
    LocalHttpServer server;
    server.On("/report", Answer{.body = "ok"});
    // Two MiB of a pattern that contains NUL bytes. It starts 0, 131, 11 (262 - 251) and repeats
    // after 251 bytes; as 251 is prime, a block of a power-of-two size that was lost or sent twice
    // would shift the pattern and show in the comparison.
    std::string body(2 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 131 % 251);

    auto request = Send(WebRequest::Post(server.Url("/report"), body));
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    auto received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both two-megabyte bodies.
    EXPECT_TRUE(received[0].body == body);
    EXPECT_EQ(received[0].Header("Expect"), std::nullopt);
    EXPECT_EQ(received[0].Header("Content-Type"), std::nullopt);
}

TEST_F(WebRequestTest, PostCarriesAContentTypeThatIsSet) {
    // No route is set: the test looks at what the server recorded, not at what it answered. The
    // header is read back in lower case, so the lookup must ignore case.
    LocalHttpServer server;
    auto request = WebRequest::Post(server.Url("/report"), "{\"a\":1}");
    request->SetRequestHeader("Content-Type", "application/json");
    Send(request);
    auto received = server.Requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Header("content-type"), "application/json");
    EXPECT_EQ(received[0].body, "{\"a\":1}");
}

TEST_F(WebRequestTest, TextureRequestDecodesPng) {
    // Six pixels of four bytes each, 3 wide and 2 high. PNG is lossless, so the decoded bytes must
    // equal these exactly, in the same row order. Low alphas such as 4 on the pixel 1, 2, 3 would
    // expose a decoder that multiplied colour by alpha.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0,  255, 255,
                                       1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12};
    LocalHttpServer server;
    server.On("/gamesplash.png",
              Answer{.body = Encode(rgba, 3, 2, true), .headers = {{"Content-Type", "image/png"}}});
    auto request = Send(WebRequest::GetTexture(server.Url("/gamesplash.png")));

    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    auto texture = request->downloadHandler().texture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(std::vector<uint8_t>(texture->pixels().begin(), texture->pixels().end()), rgba);
}

TEST_F(WebRequestTest, TextureRequestDecodesJpeg) {
    LocalHttpServer server;
    server.On("/loading.jpg", Answer{.body = Encode(std::vector<uint8_t>(16 * 8 * 4, 200), 16, 8, false)});
    auto request = Send(WebRequest::GetTexture(server.Url("/loading.jpg")));
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    auto texture = request->downloadHandler().texture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 16);
    EXPECT_EQ(texture->height(), 8);
    // JPEG is lossy, so a uniform 200 may come back slightly off.
    EXPECT_NEAR(texture->pixels()[0], 200, 3);
}

TEST_F(WebRequestTest, TextureRequestOfNoPictureIsADataProcessingError) {
    LocalHttpServer server;
    server.On("/loading.jpg", Answer{.body = "not a picture"});
    auto request = Send(WebRequest::GetTexture(server.Url("/loading.jpg")));
    // The transfer itself worked and the decoding failed, which has its own result. The texture is
    // null, but the received bytes can still be read as text.
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    EXPECT_NE(request->error(), "");
    EXPECT_EQ(request->downloadHandler().texture(), nullptr);
    EXPECT_EQ(request->downloadHandler().text(), "not a picture");
}

TEST_F(WebRequestTest, ReadsLocalFilesByFileUrlOrAbsolutePath) {
    TempDir dir;
    // The space and the percent sign tell the two forms apart: in the file URL they are written
    // %20 and %25 and must be decoded, while the plain path must be taken literally.
    const auto file = dir.path() / "with space%.txt";
    std::ofstream(file, std::ios::binary) << "local bytes";
    const std::string urls[] = {"file://" + dir.path().string() + "/with%20space%25.txt", file.string()};
    for (const auto& url : urls) {
        auto request = WebRequest::Get(url);
        auto operation = request->SendWebRequest();
        EXPECT_FALSE(operation->isDone()) << "a file read completes in a later frame";
        ASSERT_TRUE(PumpUntil([&] { return operation->isDone(); }));
        EXPECT_EQ(request->result(), WebRequestResult::Success) << url << ": " << request->error();
        EXPECT_EQ(request->downloadHandler().text(), "local bytes") << url;
    }

    auto missing = Send(WebRequest::Get((dir.path() / "config.txt").string()));
    EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(missing->error(), "Cannot read file " + (dir.path() / "config.txt").string());
}

TEST_F(WebRequestTest, LocalFilesCannotBeWritten) {
    TempDir dir;
    // A POST to a file URL must fail and must not create the file either.
    auto request = Send(WebRequest::Post("file://" + (dir.path() / "x.txt").string(), "data"));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.txt"));
}

TEST_F(WebRequestTest, AbortEndsARequestInFlight) {
    LocalHttpServer server;
    server.On("/stall", Answer{.fault = Fault::Stall});
    auto request = WebRequest::Get(server.Url("/stall"));
    auto operation = request->SendWebRequest();
    int completions = 0;
    operation->OnCompleted([&] { ++completions; });
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));

    // Aborting does not finish the request on the spot. It is still not done right after the call;
    // the end arrives while frames are stepped, and the callback must then have run exactly once.
    request->Abort();
    EXPECT_FALSE(request->isDone());
    ASSERT_TRUE(PumpUntil([&] { return operation->isDone(); }));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request aborted");
    EXPECT_EQ(completions, 1);
}

TEST_F(WebRequestTest, TheOperationAloneKeepsTheRequest) {
    LocalHttpServer server;
    server.On("/a", Answer{.body = "kept"});
    // The request's own pointer is a temporary that is gone after this statement, so the operation
    // has to keep the request alive until the answer is in and its text is read.
    auto operation = WebRequest::Get(server.Url("/a"))->SendWebRequest();
    ASSERT_TRUE(PumpUntil([&] { return operation->isDone(); }));
    EXPECT_EQ(operation->webRequest()->downloadHandler().text(), "kept");
}

TEST_F(WebRequestTest, ARequestNobodyHoldsEndsQuietly) {
    LocalHttpServer server;
    server.On("/fast", Answer{.body = "fast"});
    server.On("/late", Answer{.body = "late", .delay = std::chrono::milliseconds(20)});
    bool called = false;
    for (const char* path : {"/fast", "/late"}) {
        // Both the request pointer and the operation are dropped at the end of each pass, one with
        // a quick answer and one with a delayed one. The callback must then not run, even once the
        // answer arrives.
        auto operation = WebRequest::Get(server.Url(path))->SendWebRequest();
        operation->OnCompleted([&] { called = true; });
    }
    // Sent after the dropped requests and with the same delay as the slower one, so by the time it
    // succeeds their answers have had their chance. The extra frames below cover stragglers.
    auto last = Send(WebRequest::Get(server.Url("/late")));
    EXPECT_EQ(last->result(), WebRequestResult::Success);
    PumpUntil([] { return false; }, 0.05);
    EXPECT_FALSE(called);
}

TEST_F(WebRequestTest, ShutdownAbortsWhatIsInFlightAndTheNextRequestStartsAgain) {
    LocalHttpServer server;
    server.On("/stall", Answer{.fault = Fault::Stall});
    server.On("/a", Answer{.body = "after"});
    auto stalled = WebRequest::Get(server.Url("/stall"));
    auto operation = stalled->SendWebRequest();
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(60)));

    Engine::WebTransport::Shutdown();
    // Shutdown ends the request as an abort, yet its completion is still seen by stepping frames.
    // The request after it is sent with no explicit restart.
    ASSERT_TRUE(PumpUntil([&] { return operation->isDone(); }));
    EXPECT_EQ(stalled->error(), "Request aborted");
    EXPECT_EQ(Send(WebRequest::Get(server.Url("/a")))->downloadHandler().text(), "after");
}

TEST_F(WebRequestTest, RejectsMisuse) {
    auto request = WebRequest::Get("http://127.0.0.1:1/");
    // A line break in a value would let it start a header line of its own, so it is refused, as is
    // a space in a name.
    EXPECT_THROW(request->SetRequestHeader("X-Bad", "a\r\nHost: elsewhere"), Base::ArgumentException);
    EXPECT_THROW(request->SetRequestHeader("Bad Name", "a"), Base::ArgumentException);
    EXPECT_THROW(request->SetTimeout(-1), Base::ArgumentException);
    // Names are the same header whatever their case, and the later value replaces the earlier one.
    request->SetRequestHeader("X-A", "1");
    request->SetRequestHeader("x-a", "2");
    EXPECT_EQ(request->GetRequestHeader("X-A"), "2");

    auto operation = request->SendWebRequest();
    // Once sent, a request can be neither sent again nor changed; these calls throw a different
    // exception type from the one for bad arguments.
    EXPECT_THROW(request->SendWebRequest(), Base::InvalidOperationException);
    EXPECT_THROW(request->SetTimeout(5), Base::InvalidOperationException);
    EXPECT_THROW(request->SetRequestHeader("X-B", "1"), Base::InvalidOperationException);
    // How the request ends does not matter here; it is run to its end so that nothing is left in
    // flight when the test returns.
    ASSERT_TRUE(PumpUntil([&] { return operation->isDone(); }));
}

} // namespace
} // namespace KXTest
