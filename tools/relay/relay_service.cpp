/*
 * Screens a request by its header alone, then answers it from a help page, the studio's device
 * protocol or the MCP handler. handle() checks neither key nor method and sends any path it does
 * not recognise to the device protocol, so it depends on screen() having let the request through.
 * Both protocols work on the same RelayState: a device poll is answered before handle() returns,
 * while an MCP call may keep its respond callback until a later poll or a timer completes it.
 */
#include "relay_service.h"

#include "docs.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/string.hpp>
#include <openssl/crypto.h>

#include <algorithm>

namespace reelwick::relay {

namespace {

// Paths are compared exactly, so the missing slash here and the trailing one in devicePath both
// matter.
constexpr std::string_view mcpPath = "/mcp";
constexpr std::string_view devicePath = "/api/device/mcp/";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

HttpResponse jsonAnswer(http::status status, const Json& body)
{
    HttpResponse response { status, 11 };
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.body() = writeJson(body);
    return response;
}

HttpResponse errorAnswer(http::status status, const std::string& text)
{
    return jsonAnswer(status, Json { { "error", text } });
}

// The id is null because these errors arise before a message, and so its id, has been read.
HttpResponse rpcError(http::status status, int code, const std::string& text)
{
    return jsonAnswer(status,
        Json { { "jsonrpc", "2.0" }, { "id", nullptr },
            { "error", { { "code", code }, { "message", text } } } });
}

HttpResponse pageAnswer(const char* page)
{
    HttpResponse response { http::status::ok, 11 };
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.body() = page;
    return response;
}

// Without a "?" find gives npos and substr keeps everything; "/mcp?x=1" becomes "/mcp". The result
// points into the target and must not outlive it.
std::string_view pathOf(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

// Compares in constant time over the key: the length of a bearer key is no secret.
bool carriesKey(const RequestHeader& header, const std::string& key)
{
    // A missing header reads as empty and fails on length. The length test has to come first,
    // because CRYPTO_memcmp reads expected.size() bytes from both sides.
    const auto given = header[http::field::authorization];
    const std::string expected = "Bearer " + key;
    return given.size() == expected.size()
        && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

// Parameters and case are ignored: "Application/JSON ; charset=utf-8" is cut to "application/json
// " and then loses its trailing blank.
bool isJsonType(std::string_view type)
{
    const std::string media = lowerCase(type.substr(0, type.find(';')));
    const auto end = media.find_last_not_of(" \t");
    return media.substr(0, end == std::string::npos ? 0 : end + 1) == "application/json";
}

} // namespace

std::vector<std::string> RelayAccess::hostsOf(
    const std::string& host, unsigned short port, bool tls, const std::vector<std::string>& extraNames)
{
    std::vector<std::string> hosts;
    const std::string suffix = ":" + std::to_string(port);
    std::vector<std::string> names;
    // A client on this machine may use any of the three loopback spellings, whichever one the
    // relay was given. Other IPv6 addresses get the brackets that a Host header carries.
    if (host == "127.0.0.1" || host == "localhost" || host == "::1")
        names = { "127.0.0.1", "localhost", "[::1]" };
    else
        names = { host.find(':') != std::string::npos ? "[" + host + "]" : host };
    for (const std::string& name : extraNames)
        names.push_back(name);
    // Port 8790 on loopback gives three entries, such as "localhost:8790"; port 80 without TLS
    // gives six, each name with and without its port.
    for (const std::string& name : names) {
        hosts.push_back(lowerCase(name) + suffix);
        // Without a port when the client uses the scheme's own port.
        if ((tls && port == 443) || (!tls && port == 80)) hosts.push_back(lowerCase(name));
    }
    return hosts;
}

RelayService::RelayService(
    boost::asio::io_context& io, RelayAccess access, RelayLimits limits, McpLimits mcpLimits)
    : m_io(io)
    , m_access(std::move(access))
    , m_state(limits)
    , m_mcpLimits(mcpLimits)
{
}

// The port is part of the comparison. With an empty host list nothing matches, so requests are
// refused until hosts are set.
bool RelayService::allowedHost(std::string_view host) const
{
    const std::string lower = lowerCase(host);
    return std::find(m_access.hosts.begin(), m_access.hosts.end(), lower) != m_access.hosts.end();
}

// An origin is a scheme followed by what a Host header would hold, so the rest is checked against
// the same list. The origin "null" fails on the scheme.
bool RelayService::allowedOrigin(std::string_view origin) const
{
    const std::string scheme = m_access.tls ? "https://" : "http://";
    const std::string lower = lowerCase(origin);
    return lower.rfind(scheme, 0) == 0 && allowedHost(std::string_view(lower).substr(scheme.size()));
}

// Returns the refusal to send, or nothing when the request may go on. The order decides which
// error a client sees: an unknown path gives 404 and a wrong method 405 before the key is looked
// at.
std::optional<HttpResponse> RelayService::screen(const RequestHeader& header)
{
    // A name the relay was not started under is a page of some other site that points its own name
    // at this address (DNS rebinding); a page of another origin is refused for the same reason.
    if (!allowedHost(header[http::field::host]))
        return errorAnswer(http::status::misdirected_request, "this relay does not answer to that host name");
    // Clients other than browsers usually send no Origin, so its absence is accepted.
    if (header.find(http::field::origin) != header.end() && !allowedOrigin(header[http::field::origin]))
        return errorAnswer(http::status::forbidden, "requests from web pages of other origins are refused");

    const std::string_view path = pathOf(header.target());
    const http::verb method = header.method();
    const bool mcp = path == mcpPath;
    const bool device = path == devicePath;
    const bool page = path == "/docs/" || path == "/docs/mcp/";
    if (!mcp && !device && !page) return errorAnswer(http::status::not_found, "no such page");
    const bool post = method == http::verb::post && !page;
    const bool read = (method == http::verb::get || method == http::verb::head) && page;
    if (!post && !read) {
        HttpResponse refused = errorAnswer(http::status::method_not_allowed,
            page      ? "use GET"
                : mcp ? "use POST: the relay answers every message in its own response"
                      : "use POST");
        // HTTP requires an Allow header with a 405.
        refused.set(http::field::allow, page ? "GET, HEAD" : "POST");
        return refused;
    }
    // "Content-Length: 0" counts as no body, since some clients send it with a GET.
    const bool hasBody = header.find(http::field::transfer_encoding) != header.end()
        || (header.find(http::field::content_length) != header.end()
            && header[http::field::content_length] != "0");
    // Help pages end here, ahead of the key check, and can be read without a key.
    if (read) {
        if (hasBody) return errorAnswer(http::status::bad_request, "this request takes no body");
        return std::nullopt;
    }

    // Each protocol takes its own key only: the assistant's key does not open the device path, nor
    // the studio's key /mcp.
    if (!carriesKey(header, mcp ? m_access.assistantKey : m_access.studioKey)) {
        HttpResponse refused = errorAnswer(http::status::unauthorized, "a valid bearer token is required");
        refused.set(http::field::www_authenticate, "Bearer");
        return refused;
    }
    // Never inflated: a few kilobytes of gzip can stand for gigabytes.
    if (header.find(http::field::content_encoding) != header.end()
        && !boost::beast::iequals(header[http::field::content_encoding], "identity"))
        return errorAnswer(http::status::unsupported_media_type, "compressed bodies are not accepted");
    // Chunked bodies are refused so that the size is declared before the body is read.
    if (header.find(http::field::transfer_encoding) != header.end()
        || header.find(http::field::content_length) == header.end())
        return errorAnswer(http::status::length_required, "send the body with a Content-Length");
    if (!isJsonType(header[http::field::content_type]))
        return errorAnswer(http::status::unsupported_media_type, "the body must be application/json");
    // A request without this header passes, as initialize comes before a revision is agreed. The
    // revisions in the text are written by hand and must follow supportedProtocols.
    if (mcp && header.find("MCP-Protocol-Version") != header.end()
        && !isSupportedProtocol(std::string(header["MCP-Protocol-Version"])))
        return rpcError(http::status::bad_request, -32600,
            "Unsupported MCP-Protocol-Version: this relay speaks 2025-06-18, 2025-03-26 and 2024-11-05");
    return std::nullopt;
}

void RelayService::handle(HttpRequest request, Respond respond)
{
    // This view points into request, which is handed on by reference and lives until handle()
    // returns.
    const std::string_view path = pathOf(request.target());
    if (path == "/docs/") return respond(pageAnswer(guidePage));
    if (path == "/docs/mcp/") return respond(pageAnswer(assistantPage));
    if (path == mcpPath) return answerMcp(request, std::move(respond));
    answerDevice(request, std::move(respond));
}

void RelayService::answerDevice(const HttpRequest& request, Respond respond)
{
    Json body;
    try {
        // JSON that is not an object gets past this step; device() refuses it with the same text.
        body = readJson(request.body());
    } catch (const std::exception&) {
        return respond(errorAnswer(http::status::bad_request, "the body must be a JSON object"));
    }
    try {
        // When the body acknowledges an operation, device() runs the waiting assistant's callback
        // before it returns, so that callback comes before the studio's reply.
        respond(jsonAnswer(http::status::ok, m_state.device(body)));
    } catch (const RelayError& failure) {
        respond(errorAnswer(http::status(failure.status), failure.what()));
    }
}

void RelayService::answerMcp(const HttpRequest& request, Respond respond)
{
    Json message;
    try {
        message = readJson(request.body());
    } catch (const std::exception&) {
        return respond(rpcError(
            http::status::bad_request, -32700, "Parse error: the body is not JSON, or is nested too deeply"));
    }
    StartTimer startTimer = [this](std::chrono::milliseconds delay, std::function<void()> then) {
        // The handler holds the timer's shared pointer, because destroying a steady_timer cancels
        // its wait. A cancelled wait arrives with an error, and `then` is not run.
        auto timer = std::make_shared<boost::asio::steady_timer>(m_io, delay);
        timer->async_wait([timer, then = std::move(then)](const boost::system::error_code& error) {
            if (!error) then();
        });
    };
    // The callback owns respond, since the answer may come long after this function has returned.
    handleMcp(m_state, message, m_mcpLimits, startTimer, [respond = std::move(respond)](McpAnswer answer) {
        // Without a body the reply is 202 whatever answer.status says.
        if (!answer.body) {
            HttpResponse accepted { http::status::accepted, 11 };
            return respond(std::move(accepted));
        }
        respond(jsonAnswer(http::status(answer.status), *answer.body));
    });
}

} // namespace reelwick::relay
