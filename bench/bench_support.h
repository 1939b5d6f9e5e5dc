// Small helpers shared by the benchmarks: wall time, peak memory, running a reference command.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

inline double seconds(const std::chrono::steady_clock::duration& d)
{
    return std::chrono::duration<double>(d).count();
}

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in KiB.
inline long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
    return 0;
}

// Resident memory of this process now, in KiB.
inline long residentKiB() { return statusKiB("VmRSS:"); }

// Peak resident memory of this process so far, in KiB (VmHWM).
inline long peakKiB() { return statusKiB("VmHWM:"); }

// Resets the peak so that the next reading covers only what follows.
inline void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

template <typename Work> double timed(Work&& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return seconds(std::chrono::steady_clock::now() - start);
}

inline double timedCommand(const std::string& command)
{
    return timed([&] {
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "reference command failed: %s\n", command.c_str());
            std::exit(1);
        }
    });
}

// An argument for the shell, in single quotes.
inline std::string shellQuoted(const std::string& argument)
{
    std::string out = "'";
    for (char c : argument)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A 10-minute 1080p25 H.264/AAC file with a key frame every second, as cameras write; made once in
// the temporary folder and kept for later runs.
inline std::string cameraFile()
{
    const std::filesystem::path file
        = std::filesystem::temp_directory_path() / "reelwick-render-bench-10min.mp4";
    if (!std::filesystem::exists(file)) {
        std::printf("making a 10-minute 1080p25 test file with a key frame every second (once)…\n");
        timedCommand(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=size=1920x1080:rate=25:duration=600 -f lavfi -i sine=duration=600 -c:v libx264 "
            "-preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
            + shellQuoted(file.string()));
    }
    return file.string();
}

// A file of `size` bytes (a whole number of MiB) of varied data, different for each seed.
inline void writeTestFile(const std::filesystem::path& file, std::size_t size, unsigned seed)
{
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u + seed) >> 11);
    for (std::size_t written = 0; written < size; written += block.size()) {
        block[(written >> 20) % block.size()] ^= 0x5a;
        out.write(block.data(), std::streamsize(block.size()));
    }
}

// The resident memory of this process and all its descendants, sampled every 100 ms; the peak in MiB.
// Every measured command runs under it, so its own cost weighs on each the same.
class TreeMemory {
public:
    TreeMemory()
        : m_thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), now());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        })
    {
    }
    double stop()
    {
        m_stop = true;
        m_thread.join();
        return double(m_peak) / 1024.0;
    }

private:
    static long now()
    {
        std::map<long, long> parents, resident;
        const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::string state;
            long parent = 0;
            fields >> state >> parent;
            std::ifstream statm(entry.path() / "statm");
            long size = 0, pages = 0;
            statm >> size >> pages;
            parents[std::stol(name)] = parent;
            resident[std::stol(name)] = pages * pageKiB;
        }
        long total = 0;
        for (const auto& [pid, kib] : resident) {
            for (long p = pid; p > 1; p = parents.count(p) ? parents[p] : 0)
                if (p == getpid()) {
                    total += kib;
                    break;
                }
        }
        return total;
    }

    std::atomic<bool> m_stop { false };
    std::atomic<long> m_peak { 0 };
    std::thread m_thread;
};

} // namespace bench
