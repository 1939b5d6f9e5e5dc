// What the relay answers on each path: the studio's device protocol on POST /api/device/mcp/ (with
// the studio's key), the Model Context Protocol on POST /mcp (with the assistant's key), and the help
// pages. Before any body is read it checks the host the client asked for and the page it comes from
// (against DNS rebinding and web pages), the key, and that the body has a plain, bounded form.
#pragma once

#include "http_server.h"
#include "mcp.h"
#include "relay_state.h"

#include <boost/asio/io_context.hpp>

#include <string>
#include <vector>

namespace reelwick::relay {

struct RelayAccess {
    std::string assistantKey;
    std::string studioKey;
    // Host header values clients may use ("127.0.0.1:8790", "localhost:8790", …), in lower case.
    std::vector<std::string> hosts;
    bool tls = false;

    // The Host values of a relay listening on host:port, with any further names it was given.
    static std::vector<std::string> hostsOf(
        const std::string& host, unsigned short port, bool tls, const std::vector<std::string>& extraNames);
};

class RelayService : public HttpHandler {
public:
    RelayService(
        boost::asio::io_context& io, RelayAccess access, RelayLimits limits, McpLimits mcpLimits = {});

    // Known once the relay listens (its port may have been chosen by the system).
    void setHosts(std::vector<std::string> hosts) { m_access.hosts = std::move(hosts); }

    std::optional<HttpResponse> screen(const RequestHeader& header) override;
    void handle(HttpRequest request, Respond respond) override;

private:
    bool allowedHost(std::string_view host) const;
    bool allowedOrigin(std::string_view origin) const;
    void answerMcp(const HttpRequest& request, Respond respond);
    void answerDevice(const HttpRequest& request, Respond respond);

    boost::asio::io_context& m_io;
    RelayAccess m_access;
    RelayState m_state;
    McpLimits m_mcpLimits;
};

} // namespace reelwick::relay
