// The relay's command line: what to do, where to listen, where its keys live. Parsing refuses what it
// cannot use exactly (a port out of range, trailing text, a negative time) instead of guessing.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace reelwick::relay {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RelayOptions {
    enum class Command { serve, printKey, help, version };
    Command command = Command::serve;
    bool studioKey = false; // with printKey: the studio's key instead of the assistant's

    std::string host = "127.0.0.1";
    int port = 8790;
    std::filesystem::path tokenFile; // the assistant's key
    std::filesystem::path studioTokenFile; // the studio's key
    std::string tlsCertificate;
    std::string tlsKey;
    std::chrono::seconds forgetAfter { 600 };
    std::vector<std::string> allowedHosts; // names besides the listening address that clients may use

    bool loopback() const;
};

extern const char* const usageText;

// Throws UsageError with a line that names the argument at fault.
RelayOptions parseOptions(const std::vector<std::string>& arguments);

} // namespace reelwick::relay
