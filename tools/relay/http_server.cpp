#include "http_server.h"

#include "core/json.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <limits>
#include <type_traits>

namespace reelwick::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using ErrorCode = beast::error_code;

struct HttpServer::Shared {
    HttpHandler* handler;
    HttpLimits limits;
    asio::ssl::context* tls;
    std::size_t open = 0;
};

namespace {

// How long a closing connection may take to say goodbye (TLS close, or the unread rest of a refused
// request drained so that the client sees the answer instead of a reset).
constexpr std::chrono::seconds goodbyeLimit { 2 };

bool isParseError(const ErrorCode& error)
{
    return error.category() == http::make_error_code(http::error::bad_method).category()
        && error != http::error::end_of_stream && error != http::error::partial_message;
}

HttpResponse plainAnswer(http::status status, const std::string& text)
{
    HttpResponse response { status, 11 };
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.body() = writeJson(Json { { "error", text } });
    return response;
}

template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
    static constexpr bool secure = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    template <class... Layers>
    explicit Session(std::shared_ptr<HttpServer::Shared> shared, Layers&&... layers)
        : m_shared(std::move(shared))
        , m_stream(std::forward<Layers>(layers)...)
    {
        ++m_shared->open;
    }
    ~Session() { --m_shared->open; }

    void start()
    {
        auto self = this->shared_from_this();
        if constexpr (secure) {
            transport().expires_after(m_shared->limits.requestDeadline);
            m_stream.async_handshake(asio::ssl::stream_base::server, [self](const ErrorCode& error) {
                if (!error) self->readHeader();
            });
        } else {
            readHeader();
        }
    }

private:
    beast::tcp_stream& transport()
    {
        if constexpr (secure)
            return m_stream.next_layer();
        else
            return m_stream;
    }

    void readHeader()
    {
        m_parser.emplace();
        m_parser->header_limit(m_shared->limits.headerBytes);
        // The body's size is judged after the handler has looked at the header (a client without
        // the key learns nothing but that), and enforced while the body is read.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        // One deadline for the whole request: the header and the body must both be in before it.
        transport().expires_after(m_shared->limits.requestDeadline);
        auto self = this->shared_from_this();
        http::async_read_header(m_stream, m_buffer, *m_parser,
            [self](const ErrorCode& error, std::size_t) { self->onHeader(error); });
    }

    void onHeader(const ErrorCode& error)
    {
        if (error == http::error::header_limit)
            return refuse(plainAnswer(
                http::status::request_header_fields_too_large, "the request's header is too large"));
        if (error == http::error::body_limit)
            return refuse(plainAnswer(http::status::payload_too_large, "the body is larger than 32 MiB"));
        if (isParseError(error))
            return refuse(plainAnswer(http::status::bad_request, "not an HTTP/1.1 request"));
        if (error) return; // gone, or too slow: nothing to answer
        if (std::optional<HttpResponse> answer = m_shared->handler->screen(m_parser->get().base()))
            return refuse(std::move(*answer));
        if (m_parser->content_length().value_or(0) > m_shared->limits.bodyBytes)
            return refuse(plainAnswer(http::status::payload_too_large, "the body is larger than 32 MiB"));
        m_parser->body_limit(m_shared->limits.bodyBytes);
        if (beast::iequals(m_parser->get()[http::field::expect], "100-continue")) {
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            auto self = this->shared_from_this();
            http::async_write(m_stream, *go, [self, go](const ErrorCode& failed, std::size_t) {
                if (!failed) self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody()
    {
        auto self = this->shared_from_this();
        http::async_read(m_stream, m_buffer, *m_parser,
            [self](const ErrorCode& error, std::size_t) { self->onBody(error); });
    }

    void onBody(const ErrorCode& error)
    {
        if (error == http::error::body_limit)
            return refuse(plainAnswer(http::status::payload_too_large, "the body is larger than 32 MiB"));
        if (isParseError(error))
            return refuse(plainAnswer(http::status::bad_request, "not an HTTP/1.1 request"));
        if (error) return;
        // The handler may take its time (a call that waits for the studio); no deadline meanwhile.
        transport().expires_never();
        HttpRequest request = m_parser->release();
        m_parser.reset();
        m_keepAlive = request.keep_alive();
        auto self = this->shared_from_this();
        m_shared->handler->handle(
            std::move(request), [self](HttpResponse response) { self->answer(std::move(response), false); });
    }

    // Answers and closes without reading the rest of the request.
    void refuse(HttpResponse response)
    {
        m_parser.reset();
        answer(std::move(response), true);
    }

    void answer(HttpResponse response, bool close)
    {
        response.version(11);
        response.keep_alive(m_keepAlive && !close);
        response.prepare_payload();
        auto held = std::make_shared<HttpResponse>(std::move(response));
        transport().expires_after(m_shared->limits.requestDeadline);
        auto self = this->shared_from_this();
        http::async_write(m_stream, *held, [self, held](const ErrorCode& error, std::size_t) {
            if (error) return;
            if (held->need_eof())
                self->goodbye();
            else
                self->readHeader();
        });
    }

    // Closes politely within a bound: the client still gets the answer it was sent even when it is
    // sending a body nobody will read.
    void goodbye()
    {
        transport().expires_after(goodbyeLimit);
        auto self = this->shared_from_this();
        if constexpr (secure) {
            m_stream.async_shutdown([self](const ErrorCode&) { self->transport().close(); });
        } else {
            ErrorCode ignored;
            transport().socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain()
    {
        auto self = this->shared_from_this();
        transport().async_read_some(asio::buffer(m_drain), [self](const ErrorCode& error, std::size_t) {
            if (error)
                self->transport().close();
            else
                self->drain();
        });
    }

    std::shared_ptr<HttpServer::Shared> m_shared;
    Stream m_stream;
    // Holds what was read beyond the header; its bound keeps a connection's buffer small.
    beast::flat_buffer m_buffer { 64 * 1024 };
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::array<char, 16 * 1024> m_drain {};
    bool m_keepAlive = false;
};

} // namespace

HttpServer::HttpServer(asio::io_context& io, HttpHandler& handler, HttpLimits limits, asio::ssl::context* tls)
    : m_io(io)
    , m_acceptor(io)
    , m_shared(std::make_shared<Shared>(Shared { &handler, limits, tls }))
{
}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::listen(const std::string& host, unsigned short port)
{
    tcp::resolver resolver(m_io);
    const tcp::endpoint endpoint
        = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service).begin()->endpoint();
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    accept();
    return m_acceptor.local_endpoint().port();
}

void HttpServer::accept()
{
    m_acceptor.async_accept([this](const ErrorCode& error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            if (m_shared->open >= m_shared->limits.connections) {
                // Refused at once: holding it would let a crowd of idle clients starve the rest.
                ErrorCode ignored;
                socket.close(ignored);
            } else if (m_shared->tls) {
                std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                    m_shared, std::move(socket), *m_shared->tls)
                    ->start();
            } else {
                std::make_shared<Session<beast::tcp_stream>>(m_shared, std::move(socket))->start();
            }
        }
        accept();
    });
}

} // namespace reelwick::relay
