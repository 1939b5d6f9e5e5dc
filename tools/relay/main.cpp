// reelwick-relay: the relay between Reelwick Studio and the user's own AI assistant. The studio
// speaks its device protocol on POST /api/device/mcp/; the assistant speaks the Model Context
// Protocol on POST /mcp. Both carry the same bearer token, made at first start and kept in a file
// only the user can read. Media never pass through it: only names, durations and timelines.
#include "docs.h"
#include "mcp.h"
#include "relay_state.h"

#include "core/secure_random.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

using namespace reelwick;
using namespace reelwick::relay;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t bodyLimit = 32 * 1024 * 1024;

fs::path defaultTokenFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base = config && *config ? fs::path(config) : fs::path(home ? home : ".") / ".config";
    return base / "reelwick-relay" / "token";
}

// The token of the file, made (readable only by the user) when there is none yet.
std::string loadToken(const fs::path& file)
{
    std::ifstream in(file);
    std::string token;
    if (in && std::getline(in, token) && token.size() >= 32) return token;
    fs::create_directories(file.parent_path());
    token = secureRandomHex(32);
    const fs::path temporary = file.string() + ".new";
    {
        const mode_t previous = ::umask(077);
        std::ofstream out(temporary, std::ios::trunc);
        ::umask(previous);
        out << token << '\n';
        if (!out.flush()) throw std::runtime_error("cannot write the token file " + file.string());
    }
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    fs::rename(temporary, file);
    return token;
}

bool authorised(const httplib::Request& request, const std::string& token)
{
    const std::string header = request.get_header_value("Authorization");
    const std::string expected = "Bearer " + token;
    // Constant time over the token: the length of a bearer token is no secret.
    return header.size() == expected.size() && CRYPTO_memcmp(header.data(), expected.data(), expected.size()) == 0;
}

void replyJson(httplib::Response& response, int status, const Json& body)
{
    response.status = status;
    response.set_content(writeJson(body), "application/json; charset=utf-8");
}

int usage()
{
    std::cerr << "usage: reelwick-relay [--listen HOST:PORT] [--token-file FILE] [--tls-cert FILE --tls-key FILE]\n"
                 "       reelwick-relay token [--token-file FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    int port = 8790;
    fs::path tokenFile = defaultTokenFile();
    std::string certificate, key;
    bool printToken = false;
    long forgetSeconds = 600;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(argument + " needs a value");
            return argv[++i];
        };
        try {
            if (argument == "token") {
                printToken = true;
            } else if (argument == "--listen") {
                const std::string value = next();
                const auto colon = value.rfind(':');
                if (colon == std::string::npos) return usage();
                host = value.substr(0, colon);
                port = std::stoi(value.substr(colon + 1));
            } else if (argument == "--token-file") {
                tokenFile = next();
            } else if (argument == "--tls-cert") {
                certificate = next();
            } else if (argument == "--tls-key") {
                key = next();
            } else if (argument == "--forget-after") {
                forgetSeconds = std::stol(next());
            } else {
                return usage();
            }
        } catch (const std::exception&) {
            return usage();
        }
    }

    std::string token;
    try {
        token = loadToken(tokenFile);
    } catch (const std::exception& failure) {
        std::cerr << "reelwick-relay: " << failure.what() << '\n';
        return 1;
    }
    if (printToken) {
        std::cout << token << '\n';
        return 0;
    }
    const bool local = host == "127.0.0.1" || host == "localhost" || host == "::1";
    if (!local && (certificate.empty() || key.empty())) {
        std::cerr << "reelwick-relay: listening beyond this machine needs --tls-cert and --tls-key\n";
        return 2;
    }

    std::unique_ptr<httplib::Server> server;
    if (!certificate.empty())
        server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid()) {
        std::cerr << "reelwick-relay: cannot use the TLS certificate or key\n";
        return 1;
    }
    server->set_payload_max_length(bodyLimit);

    RelayState state { std::chrono::seconds(forgetSeconds) };
    server->Post("/api/device/mcp/", [&](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, token)) return replyJson(response, 401, Json { { "error", "a valid bearer token is required" } });
        try {
            replyJson(response, 200, state.device(readJson(request.body)));
        } catch (const RelayError& failure) {
            replyJson(response, failure.status, Json { { "error", failure.what() } });
        } catch (const std::exception&) {
            replyJson(response, 400, Json { { "error", "the body must be a JSON object" } });
        }
    });
    server->Post("/mcp", [&](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, token)) {
            response.set_header("WWW-Authenticate", "Bearer");
            return replyJson(response, 401, Json { { "error", "a valid bearer token is required" } });
        }
        Json message;
        try {
            message = readJson(request.body);
        } catch (const std::exception&) {
            return replyJson(response, 400,
                Json { { "jsonrpc", "2.0" }, { "id", nullptr }, { "error", { { "code", -32700 }, { "message", "Parse error: the body is not JSON" } } } });
        }
        const std::optional<Json> reply = handleMcp(state, message);
        if (!reply) {
            response.status = 202;
            return;
        }
        replyJson(response, 200, *reply);
    });
    server->Get("/mcp", [](const httplib::Request&, httplib::Response& response) {
        response.status = 405; // no server-initiated stream: every answer comes with its request
        response.set_header("Allow", "POST");
    });
    server->Get("/docs/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(guidePage, "text/html; charset=utf-8");
    });
    server->Get("/docs/mcp/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(assistantPage, "text/html; charset=utf-8");
    });

    const int bound = port == 0 ? server->bind_to_any_port(host.c_str()) : (server->bind_to_port(host.c_str(), port) ? port : -1);
    if (bound < 0) {
        std::cerr << "reelwick-relay: cannot listen on " << host << ':' << port << '\n';
        return 1;
    }
    std::cout << "reelwick-relay listening on " << (certificate.empty() ? "http" : "https") << "://" << host << ':'
              << bound << std::endl;
    return server->listen_after_bind() ? 0 : 1;
}
