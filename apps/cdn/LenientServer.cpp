/*
 * Puts a stream of its own between the socket and cpp-httplib, so that the request is rewritten
 * before the library parses it. Fill receives a block and feeds it byte by byte to Take, a state
 * machine that collects the rewritten bytes in pending_, from which read serves the parser. The
 * target as sent is gathered in sentTarget_ on the way, and process_and_close_socket restores it
 * and the Range header after parsing. The state machine never returns from Body to Method, so a
 * stream is good for one request.
 */
#include "LenientServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace {

// Bounds each single wait for the socket, not the request as a whole.
constexpr int TimeoutMilliseconds = 5000;
constexpr const char* HiddenRange = "X-Kx-Range";

// For another address family the text is empty and port keeps its old value.
std::string Address(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

class RequestLineStream final : public httplib::Stream {
public:
    explicit RequestLineStream(int sock) : sock_(sock) {}

    const std::string& sentTarget() const noexcept { return sentTarget_; }

    // Buffered bytes count first: they have already left the socket, so polling it alone could
    // wait for data that is here.
    bool is_readable() const override { return !pending_.empty() || Wait(POLLIN); }
    bool is_writable() const override { return Wait(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (pending_.empty() && !Fill()) return -1;
        const size_t count = std::min(size, pending_.size());
        pending_.copy(ptr, count);
        pending_.erase(0, count);
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!Wait(POLLOUT)) return -1;
        // MSG_NOSIGNAL turns a closed peer into an error result instead of a SIGPIPE. The count
        // sent may be smaller than size and is passed on as it is.
        return send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = Address(address, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = Address(address, port);
    }

    socket_t socket() const override { return sock_; }

private:
    enum class Part { Method, Target, Rest, Headers, Body };

    bool Wait(short events) const {
        pollfd entry{sock_, events, 0};
        return poll(&entry, 1, TimeoutMilliseconds) > 0 && (entry.revents & events) != 0;
    }

    bool Fill() {
        if (!Wait(POLLIN)) return false;
        char buffer[4096];
        const ssize_t received = recv(sock_, buffer, sizeof buffer, 0);
        if (received <= 0) return false;
        // A block may run past the headers, so the start of the body goes through Take as well and
        // lands in pending_ unchanged.
        for (ssize_t i = 0; i < received; ++i)
            Take(buffer[i]);
        return true;
    }

    void Take(char c) {
        // A case that breaks has its byte forwarded unchanged below; one that returns has dealt
        // with the byte itself.
        switch (part_) {
        case Part::Method:
            if (c == ' ') part_ = Part::Target;
            break;
        case Part::Target:
            if (c == ' ') {
                part_ = Part::Rest;
                break;
            }
            // Recorded before the escaping, so for "/getcdn?a=1?b=2" this keeps the second '?'
            // while the parser gets "/getcdn?a=1%3Fb=2".
            sentTarget_ += c;
            if (c == '?' && queryStarted_) {
                pending_ += "%3F";
                return;
            }
            if (c == '?') queryStarted_ = true;
            break;
        case Part::Rest:
            if (c == '\n') part_ = Part::Headers;
            break;
        case Part::Headers:
            // A header is held back until its line is complete, since its name decides what is
            // forwarded.
            line_ += c;
            if (c == '\n') TakeHeaderLine();
            return;
        case Part::Body:
            break;
        }
        pending_ += c;
    }

    // The library answers a Range header it cannot read with a bare 416 before any handler runs: it
    // travels under another name and is put back for the handlers (see process_and_close_socket).
    void TakeHeaderLine() {
        // The blank line that ends the headers is still forwarded below; only the bytes after it
        // count as body.
        if (line_ == "\r\n" || line_ == "\n") part_ = Part::Body;
        constexpr std::string_view range = "range:";
        // The size test keeps the comparison inside a shorter line. The colon belongs to the
        // pattern, so a longer name that starts with "range" does not match.
        const bool isRange = line_.size() >= range.size() &&
                             std::equal(range.begin(), range.end(), line_.begin(),
                                        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
        // The copy starts at the colon: "Range: bytes=0-9" becomes "X-Kx-Range: bytes=0-9".
        pending_ += isRange ? std::string(HiddenRange) + line_.substr(range.size() - 1) : line_;
        line_.clear();
    }

    int sock_;
    std::string pending_;
    std::string line_;
    Part part_ = Part::Method;
    bool queryStarted_ = false;
    std::string sentTarget_;
};

} // namespace

bool LenientServer::process_and_close_socket(socket_t sock) {
    RequestLineStream stream(sock);
    bool closed = false;
    // Ranges are the handlers' to answer (StaticFiles): the library's own would be applied on top.
    const bool served = process_request(stream, true, closed, [&stream](httplib::Request& request) {
        // The library calls this after parsing the headers and before choosing a handler. Its
        // query parameters are already taken from the escaped target, so replacing the target
        // leaves them intact.
        request.target = stream.sentTarget();
        const auto hidden = request.headers.find(HiddenRange);
        if (hidden == request.headers.end()) return;
        // Added before the erase, which would end the life of the value that hidden refers to.
        request.headers.emplace("Range", hidden->second);
        request.headers.erase(hidden);
    });
    // The override takes over closing the socket, so both calls run whether or not the request was
    // served.
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
}
