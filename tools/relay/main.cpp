// reelwick-relay: the relay between Reelwick Studio and the user's own AI assistant. The studio
// speaks its device protocol on POST /api/device/mcp/ with the studio's key; the assistant speaks the
// Model Context Protocol on POST /mcp with its own key, so it can never act as the studio. Both keys
// are made at first start and kept in files only the user can read. Media never pass through it:
// only names, durations and timelines.
#include "http_server.h"
#include "key_files.h"
#include "options.h"
#include "relay_service.h"
#include "version.h"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>

#include <iostream>

using namespace reelwick::relay;

int main(int argc, char** argv)
{
    RelayOptions options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& failure) {
        std::cerr << "reelwick-relay: " << failure.what() << "\n\n" << usageText;
        return 2;
    }
    if (options.command == RelayOptions::Command::help) {
        std::cout << usageText;
        return 0;
    }
    if (options.command == RelayOptions::Command::version) {
        std::cout << "reelwick-relay " << reelwick::version << '\n';
        return 0;
    }

    std::string assistantKey, studioKey;
    try {
        assistantKey = loadOrMakeKey(options.tokenFile);
        studioKey = loadOrMakeKey(options.studioTokenFile);
    } catch (const KeyFileError& failure) {
        std::cerr << "reelwick-relay: " << failure.what() << '\n';
        return 1;
    }
    if (options.command == RelayOptions::Command::printKey) {
        std::cout << (options.studioKey ? studioKey : assistantKey) << '\n';
        return 0;
    }
    const bool tls = !options.tlsCertificate.empty();
    if (!options.loopback() && !tls) {
        std::cerr << "reelwick-relay: listening beyond this machine needs --tls-cert and --tls-key\n";
        return 2;
    }

    boost::asio::io_context io(1);
    std::optional<boost::asio::ssl::context> tlsContext;
    if (tls) {
        try {
            tlsContext.emplace(boost::asio::ssl::context::tls_server);
            tlsContext->set_options(boost::asio::ssl::context::default_workarounds
                | boost::asio::ssl::context::no_sslv2 | boost::asio::ssl::context::no_sslv3
                | boost::asio::ssl::context::no_tlsv1 | boost::asio::ssl::context::no_tlsv1_1);
            tlsContext->use_certificate_chain_file(options.tlsCertificate);
            tlsContext->use_private_key_file(options.tlsKey, boost::asio::ssl::context::pem);
        } catch (const std::exception&) {
            std::cerr << "reelwick-relay: cannot use the TLS certificate or key\n";
            return 1;
        }
    }

    RelayLimits limits;
    limits.forgetAfter = options.forgetAfter;
    RelayService service(io, RelayAccess { assistantKey, studioKey, {}, tls }, limits);
    HttpServer server(io, service, HttpLimits {}, tlsContext ? &*tlsContext : nullptr);
    unsigned short port = 0;
    try {
        port = server.listen(options.host, static_cast<unsigned short>(options.port));
    } catch (const std::exception& failure) {
        std::cerr << "reelwick-relay: cannot listen on " << options.host << ':' << options.port << ": "
                  << failure.what() << '\n';
        return 1;
    }
    service.setHosts(RelayAccess::hostsOf(options.host, port, tls, options.allowedHosts));

    boost::asio::signal_set stop(io, SIGINT, SIGTERM);
    stop.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
    const std::string shownHost
        = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    std::cout << "reelwick-relay listening on " << (tls ? "https" : "http") << "://" << shownHost << ':'
              << port << std::endl;
    io.run();
    return 0;
}
