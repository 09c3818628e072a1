// Runs a fuzz target's entry on every file of the directories given, without libFuzzer: the
// seed corpus and the inputs of earlier findings, in the ordinary and the sanitizer builds.
// A crash or a sanitizer report ends the run; an input that takes more than the processor time
// of one run (`kRunCpuSeconds`) fails it, should the target's own limit not have ended it.
// Usage: fuzz_replay_<program> DIRECTORY...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/cpu_limit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], missing)) {
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
                inputs.push_back(entry.path());
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    int slow = 0;
    // The slowest inputs with their processor time, so that a log shows how far the seeds
    // stay from the limit of one run in this build.
    std::vector<std::pair<double, std::string>> times;
    for (const auto& input : inputs) {
        std::ifstream stream(input, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream),
                                              std::istreambuf_iterator<char>()};
        // Processor time, not wall time: a loaded machine running the tests in parallel
        // stretches the wall time of a sanitizer build many times over.
        const std::clock_t start = std::clock();
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        if (seconds > fuzzing::kRunCpuSeconds) {
            std::printf("too slow: %s took %.1f s\n", input.c_str(), seconds);
            ++slow;
        }
        times.emplace_back(seconds, input.string());
    }
    std::sort(times.begin(), times.end(), std::greater<>());
    for (std::size_t i = 0; i < std::min<std::size_t>(times.size(), 3); ++i) {
        std::printf("slowest: %.3f s %s\n", times[i].first, times[i].second.c_str());
    }
    std::printf("%zu inputs replayed, %d too slow\n", inputs.size(), slow);
    return inputs.empty() || slow > 0 ? 1 : 0;
}
