// A small asynchronous HTTP/1.1 server for the relay, made to stay up under careless and hostile
// clients: every request's header is looked at before any of its body is read (so a request without
// the key costs a few kilobytes), the header and the body have hard limits, each request must arrive
// whole within one deadline, open connections are bounded (the excess is closed at once), and a
// request whose answer must wait holds no thread. Everything runs on the one thread of its
// io_context; handlers are called there and answer there.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace reelwick::relay {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;
using RequestHeader = http::request_header<>;
// Answers a request; called exactly once, on the server's thread.
using Respond = std::function<void(HttpResponse)>;

struct HttpLimits {
    std::uint32_t headerBytes = 16 * 1024; // request line and every header line together
    std::uint64_t bodyBytes = 32 * 1024 * 1024;
    // From the moment the server starts waiting for a request until its last byte has arrived, and
    // again for writing the answer: a client that trickles bytes is cut off here, not per read.
    std::chrono::milliseconds requestDeadline { 10'000 };
    std::size_t connections = 128;
};

class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // Looks at a request before any of its body is read. An answer here is final: the body is never
    // read and the connection closes after it.
    virtual std::optional<HttpResponse> screen(const RequestHeader& header) = 0;
    // Answers a whole request, now or later.
    virtual void handle(HttpRequest request, Respond respond) = 0;
};

class HttpServer {
public:
    // `tls`, when given, must outlive the server; every connection then speaks TLS.
    HttpServer(boost::asio::io_context& io, HttpHandler& handler, HttpLimits limits,
        boost::asio::ssl::context* tls = nullptr);
    ~HttpServer();

    // Binds and starts accepting; returns the port (useful with port 0). Throws on failure.
    unsigned short listen(const std::string& host, unsigned short port);

    struct Shared;

private:
    void accept();

    boost::asio::io_context& m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::shared_ptr<Shared> m_shared;
};

} // namespace reelwick::relay
