// The relay under load: 32 clients that trickle their requests a byte at a time, 24 assistant calls
// that wait for the studio, and the studio polling every 3 s, for 60 s. Reports the studio's poll
// latency (median, max) against the same poll on an idle relay measured in the same run, and the
// relay's memory. Usage: relay_bench [SECONDS]
#include "bench_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the relay as a child process on a port the system picks, learns that port from its first
// line of output and the two keys from files, and opens one project for the studio and six for the
// assistants. It then times polls on the idle relay, starts 56 client threads, and times the same
// polls again while they run. The threads share a stop flag and two counters with the main thread.
// They are joined before the relay is ended and its folder removed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected socket that the caller must close, or -1 when the connection fails, in which
// case it is already closed here. The timeout applies to each send and receive, not to the
// exchange as a whole.
int connectTo(int port, int timeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // timeval wants seconds and microseconds apart: 1500 ms becomes 1 s and 500,000 µs.
    timeval limit { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the bytes, so the loop goes on from where it stopped. False means
// that the connection failed or timed out; the slow clients use this to notice that they were cut
// off.
bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send on a connection closed by the relay into an error result;
        // otherwise SIGPIPE would end the whole benchmark.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

// Reads until the other side closes, which the request asks for with "Connection: close". A
// timeout or an error also ends the loop, and what has arrived by then is returned.
std::string receiveAll(int fd)
{
    std::string received;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, std::size_t(n));
    }
    return received;
}

// Content-Length is counted from the body in bytes, so the body can be any JSON text without
// further changes here.
std::string request(int port, const std::string& path, const std::string& key, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nAuthorization: Bearer " + key + "\r\nContent-Type: application/json\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// One exchange on its own connection: the answer's body, and how long it took.
std::pair<std::string, double> exchange(
    int port, const std::string& path, const std::string& key, const std::string& body, int timeoutMs)
{
    // The clock starts before connecting, so a relay that is slow to accept shows up in the
    // latency.
    const auto start = Clock::now();
    const int fd = connectTo(port, timeoutMs);
    if (fd < 0) return { "", bench::seconds(Clock::now() - start) };
    sendAll(fd, request(port, path, key, body));
    std::string answer = receiveAll(fd);
    ::close(fd);
    // The body begins after the blank line, four characters past its start. An answer without a
    // complete header gives an empty body, as a failed connection does.
    const auto end = answer.find("\r\n\r\n");
    return { end == std::string::npos ? "" : answer.substr(end + 4), bench::seconds(Clock::now() - start) };
}

// With before = "id=" and after = ";", the text "id=42;x" gives "42". A missing opening mark gives
// an empty string; a missing closing mark gives the rest of the text.
std::string between(const std::string& text, const std::string& before, const std::string& after)
{
    const auto from = text.find(before);
    if (from == std::string::npos) return "";
    const auto start = from + before.size();
    return text.substr(start, text.find(after, start) - start);
}

// Reads the figure from another process's status file. It gives 0 when the file cannot be opened,
// so it has to be called while the relay is still running.
long memoryKiB(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Takes just the first line and drops its newline, which would otherwise break the Authorization
// header that the key goes into.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Collects times in seconds. Both figures are 0 when there are no samples.
struct Latencies {
    std::vector<double> seconds;
    double median() const
    {
        // Sorts a copy, so the samples keep the order they were taken in. With an even count the
        // upper middle one is chosen: of 20 samples, the eleventh.
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double max() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
};

} // namespace

int main(int argc, char** argv)
{
    const int loadSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe").parent_path();
    // The path is relative to the benchmark's own executable, so the current directory does not
    // matter.
    const std::string relay = (self / "../tools/relay/reelwick-relay").string();
    char folderPattern[] = "/tmp/relay-bench-XXXXXX";
    const std::string folder = ::mkdtemp(folderPattern);

    int out[2];
    if (::pipe(out) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The relay's standard output goes into the pipe, where the port is read from.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string tokenFile = folder + "/token", studioFile = folder + "/studio-token";
    std::vector<std::string> arguments { relay, "--listen", "127.0.0.1:0", "--token-file", tokenFile,
        "--studio-token-file", studioFile };
    // These pointers lead into the strings of arguments, which must stay unchanged until the relay
    // has been started. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argvRelay;
    for (std::string& argument : arguments)
        argvRelay.push_back(argument.data());
    argvRelay.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, relay.c_str(), &actions, nullptr, argvRelay.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", relay.c_str());
        return 1;
    }
    ::close(out[1]);
    // Reads one byte at a time to stop exactly at the newline. The parent has closed its own
    // writing end, so the loop also ends if the relay exits without printing a line.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const int port = std::atoi(line.substr(line.rfind(':') + 1).c_str());
    const std::string assistantKey = readFile(tokenFile), studioKey = readFile(studioFile);

    // Opens a project with the studio's key and returns the id from the answer, or an empty string
    // if there is none.
    auto open = [&](const std::string& name) {
        const std::string body = R"({"action":"open","snapshot":{"name":")" + name
            + R"(","media":[],"grade":[0.0,0.0,0.0,0.0],"tracks":[]},"revision":"r1"})";
        return between(
            exchange(port, "/api/device/mcp/", studioKey, body, 5000).first, R"("project_id":")", "\"");
    };
    const std::string studioProject = open("Studio");
    // Spread so that no project's queue fills within the run: each keeps an unanswered edit a minute.
    std::vector<std::string> otherProjects;
    for (const char* name : { "A", "B", "C", "D", "E", "F" })
        otherProjects.push_back(open(name));
    // The idle and the loaded measurement both use this one request, so their times can be
    // compared directly.
    auto poll = [&] {
        return exchange(port, "/api/device/mcp/", studioKey,
            R"({"action":"poll","project_id":")" + studioProject + R"(","revision":"r1"})", 10000);
    };
    const long residentBefore = memoryKiB(pid, "VmRSS:");

    Latencies idle;
    // Twenty polls with 100 ms between them, taken before any load thread exists.
    for (int i = 0; i < 20; ++i) {
        idle.seconds.push_back(poll().second);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    std::atomic<bool> stop = false;
    std::atomic<long> slowCutOff = 0, callsAnswered = 0;
    std::vector<std::thread> load;
    for (int i = 0; i < 32; ++i)
        load.emplace_back([&] {
            // A client that sends its request a byte every half second, and comes back when cut off.
            const std::string trickled = request(port, "/mcp", assistantKey, "{}");
            while (!stop) {
                const int fd = connectTo(port, 1000);
                if (fd < 0) continue;
                for (std::size_t at = 0; at < trickled.size() && !stop; ++at) {
                    // Once the relay has closed the connection a later byte fails to send; that
                    // counts as one cut-off, and the outer loop connects again.
                    if (!sendAll(fd, trickled.substr(at, 1))) {
                        ++slowCutOff;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                }
                ::close(fd);
            }
        });
    for (int i = 0; i < 24; ++i)
        load.emplace_back([&, i] {
            // An assistant's edit of a project nobody takes up: it waits for the studio, then asks again.
            const std::string call
                = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"apply_timeline","arguments":{"project_id":")"
                + otherProjects[std::size_t(i) % otherProjects.size()]
                + R"(","revision":"r1","grade":[0,0,0,0],"tracks":[]}}})";
            while (!stop) {
                // The 30 s limit is longer than the 20 s wait named in the report, so the client
                // does not give up first.
                const auto [answer, took] = exchange(port, "/mcp", assistantKey, call, 30000);
                ++callsAnswered;
                // An answer without "pending" did not wait as intended. The pause keeps such quick
                // answers from turning this thread into a tight loop.
                if (answer.find("pending") == std::string::npos) {
                    std::fprintf(stderr, "a waiting call was answered without waiting: %s\n", answer.c_str());
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
            }
        });
    // Gives the threads a second to connect and send before the first loaded poll.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    Latencies loaded;
    long peak = 0;
    const auto end = Clock::now() + std::chrono::seconds(loadSeconds);
    // The time is checked only between polls, so the last one may run past the end. With quick
    // answers, 60 s gives about 20 samples.
    while (Clock::now() < end) {
        const auto [answer, took] = poll();
        if (answer.empty()) std::fprintf(stderr, "a poll got no answer\n");
        loaded.seconds.push_back(took);
        peak = std::max(peak, memoryKiB(pid, "VmHWM:"));
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    // Threads look at the flag between steps, so joining can take as long as a waiting call still
    // needs.
    stop = true;
    for (std::thread& thread : load)
        thread.join();
    // The last reading comes before the relay is ended, because its status file goes away with the
    // process.
    peak = std::max(peak, memoryKiB(pid, "VmHWM:"));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(folder);

    std::printf(
        "relay under load for %d s: 32 slow clients, 24 waiting calls, the studio polling every 3 s\n",
        loadSeconds);
    std::printf("%-28s %12s %12s\n", "studio poll", "median", "max");
    std::printf(
        "%-28s %10.1f ms %10.1f ms\n", "idle relay (reference)", idle.median() * 1000, idle.max() * 1000);
    std::printf("%-28s %10.1f ms %10.1f ms\n", "under load", loaded.median() * 1000, loaded.max() * 1000);
    // The lower bound keeps the division valid if the idle median is 0.
    std::printf("ratio of medians: %.2f (goal: every poll under 1000 ms)\n",
        loaded.median() / std::max(idle.median(), 1e-6));
    std::printf("relay memory: %ld KiB before, peak %ld KiB; slow clients cut off by the deadline: %ld; "
                "waiting calls answered (each after its 20 s): %ld\n",
        residentBefore, peak, slowCutOff.load(), callsAnswered.load());
    return 0;
}
