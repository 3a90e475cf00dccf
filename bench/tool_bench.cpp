// SPDX-License-Identifier: GPL-3.0-or-later
// zendrix-pal timed as whole processes, start-up included: one convert run against /bin/true,
// run by run in alternation, batch on 1,000 files against 1,000 convert runs, and batch on
// 1,000 and 10,000 files against bench/plain-writes, a script that only writes and syncs the
// same files. Peak memory is not measured here: a child started from this large process
// inherits its size as a floor. bench/tool-runs measures it with /usr/bin/time.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/file_commands.h"

// Declared here so that posix_spawn can hand each child this process's environment unchanged.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zendrix;

// Starts `words` with its output thrown away, waits for it and returns its wall seconds.
double RunProcess(const std::vector<std::string>& words) {
    // The argument vector points into the strings of `words`, which outlive the spawn and the
    // wait; posix_spawn needs the list to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both stdout and stderr of the child go to /dev/null, so its output never reaches the
    // benchmark's own output or adds terminal time to the runs.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // The clock starts before the spawn and stops after the child is reaped, so each time covers
    // process creation, exec, start-up and exit.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // posix_spawn does not search PATH, so words[0] must be a full path to the program.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + words[0]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    // A child killed by a signal or exiting with a nonzero status throws, so a failed run is never
    // reported as a timing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(words[0] + " failed");
    return std::chrono::duration<double>(end - start).count();
}

// Takes its values by copy, so sorting leaves the caller's vector as it is. With an even count it
// returns the upper middle value: {1, 2, 3, 4} gives index 2, so 3. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Owns one fresh temporary directory for a benchmark and removes it, with everything inside, when
// destroyed; copying is deleted so that only one object ever removes it.
class Scratch {
public:
    Scratch() {
        // mkdtemp fills in the trailing XXXXXX in place and creates the directory, which is why
        // the pattern is kept in a writable string.
        std::string pattern = (fs::temp_directory_path() / "zendrix-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~Scratch() { fs::remove_all(m_path); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // A RIFF palette with nodes, so that loading recalculates.
    std::string Palette(const std::string& name) const {
        // Red falls from 255 at entry 0 to 0 at entry 255; the node flags are set on entries 0,
        // 100 and 255.
        CPalette palette;
        for (int i = 0; i < kEntryCount; ++i) palette.m_red[i] = static_cast<std::uint8_t>(255 - i);
        palette.m_node[0] = palette.m_node[100] = palette.m_node[255] = 1;
        const fs::path path = m_path / name;
        if (SavePaletteFile(path, FileKind::Riff, palette) != FileStatus::Ok) throw std::runtime_error("cannot save");
        return path.string();
    }
    // Only joins the name to the directory; nothing is created.
    std::string Path(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Each iteration runs convert and then /bin/true. Only convert's time becomes the iteration time,
// and /bin/true gives the cost of a bare process start to compare it with.
void BM_ConvertAgainstTrue(benchmark::State& state) {
    const Scratch scratch;
    const std::vector<std::string> convert = {ZENDRIX_PAL_PATH, "convert", scratch.Palette("in.pal"),
                                              scratch.Path("out.gpl"), "gpl"};
    const std::vector<std::string> nothing = {"/bin/true"};
    std::vector<double> convertTimes, trueTimes, ratios;
    for (auto _ : state) {
        const double a = RunProcess(convert);
        const double b = RunProcess(nothing);
        state.SetIterationTime(a);
        convertTimes.push_back(a);
        trueTimes.push_back(b);
        ratios.push_back(a / b);
    }
    state.counters["convert_ms"] = Median(convertTimes) * 1e3;
    state.counters["true_ms"] = Median(trueTimes) * 1e3;
    // pair by pair, so that a drift in the machine's speed does not move it
    state.counters["ratio"] = Median(ratios);
}

constexpr int kFiles = 1000;

// Saves one palette and copies it, so all inputs are identical files named p0.pal up to
// p(count-1).pal.
std::vector<std::string> ManyPalettes(const Scratch& scratch, int count = kFiles) {
    std::vector<std::string> paths;
    const std::string first = scratch.Palette("p0.pal");
    for (int k = 0; k < count; ++k) {
        const std::string path = scratch.Path("p" + std::to_string(k) + ".pal");
        // Entry 0 is the saved original, so it is not copied onto itself.
        if (k > 0) fs::copy_file(first, path);
        paths.push_back(path);
    }
    return paths;
}

void BM_BatchOf1000(benchmark::State& state) {
    const Scratch scratch;
    // Created once, before the loop, and not cleared between the runs.
    fs::create_directory(scratch.Path("out"));
    std::vector<std::string> batch = {ZENDRIX_PAL_PATH, "batch", "gpl", scratch.Path("out")};
    for (const std::string& path : ManyPalettes(scratch)) batch.push_back(path);
    for (auto _ : state) state.SetIterationTime(RunProcess(batch));
}

// One process per file. The iteration time is the sum of the 1,000 wall times, so the loop's own
// work between spawns is left out.
void BM_ConvertRunsOf1000(benchmark::State& state) {
    const Scratch scratch;
    const std::vector<std::string> inputs = ManyPalettes(scratch);
    for (auto _ : state) {
        double seconds = 0;
        for (const std::string& input : inputs) {
            // Each output sits beside its input with .gpl appended, for example p7.pal.gpl.
            seconds += RunProcess({ZENDRIX_PAL_PATH, "convert", input, input + ".gpl", "gpl"});
        }
        state.SetIterationTime(seconds);
    }
}

// Batch, then the plain script, into fresh folders, pair by pair; per file and as a ratio.
void BM_BatchAgainstPlainWrites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Scratch scratch;
    const std::vector<std::string> inputs = ManyPalettes(scratch, count);
    const auto withInputs = [&](std::vector<std::string> words) {
        words.insert(words.end(), inputs.begin(), inputs.end());
        return words;
    };
    // One untimed batch run fills "ref", and the plain script is given that folder, so it writes
    // the same files without converting anything.
    fs::create_directory(scratch.Path("ref"));
    RunProcess(withInputs({ZENDRIX_PAL_PATH, "batch", "gpl", scratch.Path("ref")}));
    const std::vector<std::string> batch = withInputs({ZENDRIX_PAL_PATH, "batch", "gpl", scratch.Path("out")});
    const std::vector<std::string> plain =
        withInputs({"/usr/bin/python3", ZENDRIX_PLAIN_WRITES, scratch.Path("plain"), scratch.Path("ref"), ".gpl"});
    std::vector<double> batchTimes, plainTimes, ratios;
    for (auto _ : state) {
        // Both output folders are emptied and recreated in every iteration, outside the timed
        // calls, so each run writes into an empty folder.
        for (const char* folder : {"out", "plain"}) {
            fs::remove_all(scratch.Path(folder));
            fs::create_directory(scratch.Path(folder));
        }
        const double a = RunProcess(batch);
        const double b = RunProcess(plain);
        state.SetIterationTime(a);
        batchTimes.push_back(a);
        plainTimes.push_back(b);
        ratios.push_back(a / b);
    }
    // For example, a median of 2 s over 1,000 files gives 2 ms per file.
    state.counters["batch_ms_per_file"] = Median(batchTimes) * 1e3 / count;
    state.counters["plain_ms_per_file"] = Median(plainTimes) * 1e3 / count;
    state.counters["ratio"] = Median(ratios);
}

// UseManualTime makes the reported time the value passed to SetIterationTime, not the loop's own
// time; the iteration counts are fixed because each iteration starts whole processes.
BENCHMARK(BM_ConvertAgainstTrue)->Name("Tool/ConvertAgainstTrue")->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchOf1000)->Name("Tool/BatchOf1000")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRunsOf1000)->Name("Tool/ConvertRunsOf1000")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchAgainstPlainWrites)->Name("Tool/BatchAgainstPlainWrites")->Arg(1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// The same name is registered again for 10,000 files, with fewer iterations.
BENCHMARK(BM_BatchAgainstPlainWrites)->Name("Tool/BatchAgainstPlainWrites")->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
