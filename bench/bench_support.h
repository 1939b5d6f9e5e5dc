// Small helpers shared by the benchmarks: wall time, peak memory, running a reference command.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

inline double seconds(const std::chrono::steady_clock::duration& d)
{
    return std::chrono::duration<double>(d).count();
}

// Peak resident memory of this process so far, in KiB (VmHWM).
inline long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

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

} // namespace bench
