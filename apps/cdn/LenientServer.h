#pragma once
// cpp-httplib (0.11) answers 400 to a request target with a second '?', although a query may hold one
// and the launcher's lookup sends exactly that ("...&banben=1.0?_=<ticks>"). This server reads each
// connection through a stream that escapes every later '?' of the request line as "%3F", so the query
// parameters keep it as text, and hands the handlers the target as it was sent, with the Range header
// left to them. One request per connection.
#include <httplib.h>

class LenientServer : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override;
};
