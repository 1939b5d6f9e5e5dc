/*
 * Builds a RelayOptions from the arguments in one pass from left to right. It starts from
 * defaults, a repeated option replaces the earlier value, and only --allow-host gathers its
 * values. Small helpers check numbers and the listening address, and a value they cannot take ends
 * the parse with a UsageError. Rules that involve two options wait until the loop is done, so the
 * order of those options does not matter.
 */
#include "options.h"

#include <cstdlib>

namespace reelwick::relay {

namespace fs = std::filesystem;

// The defaults are written out by hand here; change them together with the initial values in
// RelayOptions and with configFolder().
const char* const usageText
    = "Usage: reelwick-relay [OPTIONS]\n"
      "  or:  reelwick-relay token [--studio] [OPTIONS]\n"
      "\n"
      "Serves the studio and your assistant. \"token\" prints the assistant's key; \"token --studio\"\n"
      "prints the studio's key, for the studio's profile page.\n"
      "\n"
      "Options:\n"
      "  --listen HOST:PORT    where to listen (default 127.0.0.1:8790; [::1]:PORT for IPv6;\n"
      "                        port 0 takes a free one)\n"
      "  --tls-cert FILE       TLS certificate (PEM); needed, with --tls-key, beyond this machine\n"
      "  --tls-key FILE        the certificate's private key (PEM)\n"
      "  --allow-host NAME     a host name clients may use besides the listening address (repeatable)\n"
      "  --token-file FILE     the assistant's key (default ~/.config/reelwick-relay/token)\n"
      "  --studio-token-file FILE\n"
      "                        the studio's key (default ~/.config/reelwick-relay/studio-token)\n"
      "  --forget-after SECONDS\n"
      "                        forget a project that has not polled for this long (default 600)\n"
      "  --help                print this help and exit\n"
      "  --version             print the version and exit\n";

namespace {

// An empty XDG_CONFIG_HOME counts as unset. Without HOME too, the folder is
// ./.config/reelwick-relay, relative to the working directory.
fs::path configFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base = config && *config ? fs::path(config) : fs::path(home ? home : ".") / ".config";
    return base / "reelwick-relay";
}

// A whole decimal number within [low, high]; nothing else, not even a sign or a space.
std::optional<long> wholeNumber(const std::string& text, long low, long high)
{
    // Nine digits at most keep the value at or below 999,999,999, which fits even a 32-bit long,
    // so the sum below cannot overflow. Leading zeros count as digits.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

void parseListen(const std::string& value, RelayOptions& options)
{
    // The last colon splits host from port, since an IPv6 address has colons of its own:
    // "[::1]:8790" gives "[::1]" and "8790".
    const auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen takes HOST:PORT, for example 127.0.0.1:8790");
    std::string host = value.substr(0, colon);
    if (host.front() == '[') {
        // The size check refuses "[]", which has brackets but no address.
        if (host.back() != ']' || host.size() < 3)
            throw UsageError("--listen: write an IPv6 address as [::1]:PORT");
        // The host is kept without brackets, the form loopback() compares with;
        // RelayAccess::hostsOf puts them back for Host headers.
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        // Without brackets the split is ambiguous: "::1:8790" could be a host and a port or one
        // whole address.
        throw UsageError("--listen: write an IPv6 address as [::1]:PORT");
    }
    const std::optional<long> port = wholeNumber(value.substr(colon + 1), 0, 65535);
    if (!port) throw UsageError("--listen: the port must be a number from 0 to 65535");
    options.host = host;
    options.port = int(*port);
}

} // namespace

bool RelayOptions::loopback() const
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

RelayOptions parseOptions(const std::vector<std::string>& arguments)
{
    RelayOptions options;
    options.tokenFile = configFolder() / "token";
    options.studioTokenFile = configFolder() / "studio-token";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves the loop's own index on to the value, so the next round starts after it. Call it
        // once per option. The value is taken as it stands, even when it begins with "--".
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
            return arguments[++i];
        };
        // "token" is a command only in first place, and --studio is known only after it; anywhere
        // else both end as unknown arguments.
        if (argument == "token" && i == 0) {
            options.command = RelayOptions::Command::printKey;
        } else if (argument == "--studio" && options.command == RelayOptions::Command::printKey) {
            options.studioKey = true;
        } else if (argument == "--help" || argument == "-h") {
            options.command = RelayOptions::Command::help;
            // Leaves at once: later arguments are not read and the checks after the loop are
            // skipped, but an error before this point has already thrown.
            return options;
        } else if (argument == "--version") {
            options.command = RelayOptions::Command::version;
            return options;
        } else if (argument == "--listen") {
            parseListen(value(), options);
        } else if (argument == "--token-file") {
            options.tokenFile = value();
        } else if (argument == "--studio-token-file") {
            options.studioTokenFile = value();
        } else if (argument == "--tls-cert") {
            options.tlsCertificate = value();
        } else if (argument == "--tls-key") {
            options.tlsKey = value();
        } else if (argument == "--allow-host") {
            const std::string& name = value();
            if (name.empty() || name.find_first_of(" /\t") != std::string::npos)
                throw UsageError("--allow-host takes a host name, such as relay.example.org");
            options.allowedHosts.push_back(name);
        } else if (argument == "--forget-after") {
            const std::optional<long> seconds = wholeNumber(value(), 1, 7 * 24 * 3600);
            if (!seconds) throw UsageError("--forget-after takes a number of seconds from 1 to 604800");
            options.forgetAfter = std::chrono::seconds(*seconds);
        } else {
            throw UsageError("unknown argument: " + argument);
        }
    }
    // Checked on the final values, so it also catches one option set to the other's default path.
    if (options.tokenFile == options.studioTokenFile)
        throw UsageError("the assistant's and the studio's keys need two different files");
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        throw UsageError("--tls-cert and --tls-key go together");
    return options;
}

} // namespace reelwick::relay
