#pragma once
// Static files as a CDN serves them: streamed from disk, with a strong ETag and Last-Modified, single
// byte ranges (RFC 9110: a range past the end is clipped, one that starts past it is 416 with
// "bytes */size"), If-Range, HEAD, and a content type by extension. A target with an invalid or NUL
// escape, or one that would leave the folder, is refused with 400.
#include <filesystem>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class StaticFiles {
public:
    // Serves the files below `root` for targets starting with `prefix` ("/content").
    StaticFiles(std::filesystem::path root, std::string prefix);

    void Serve(const httplib::Request& request, httplib::Response& response) const;

private:
    std::filesystem::path root_;
    std::string prefix_;
};
