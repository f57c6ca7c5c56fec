// From exec to main: the dynamic loader's work (loading the libraries, relocating, binding) and
// every constructor before main, for TevBrowser, the bare web view program (BareWebView) and
// TevChromeProcess, started in turns (ours, bare, renderer, ...). MainEntryProbe, preloaded,
// ends each process where its main begins and writes the time of that moment.
// --other=<path of another TevBrowser build> adds that program and the TevChromeProcess beside
// it to the turns (a before/after pair).
// Reported: medians of the rounds and the median of the per-round ratios to bare.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char **environ;

namespace {

long long monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds from just before the spawn to the program's main; -1 when it did not get there.
double execToMainMs(const char *program)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0)
            env.emplace_back(*entry);
    }
    env.emplace_back(std::string("LD_PRELOAD=") + MAIN_ENTRY_PROBE_PATH);
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char *argv[] = { const_cast<char *>(program), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const long long start = monotonicNs();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string seen;
    char buffer[4096];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        seen.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = seen.find("MAIN ");
    if (at == std::string::npos)
        return -1;
    return (std::atoll(seen.c_str() + at + 5) - start) / 1e6;
}

std::string g_other;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ExecToMain(benchmark::State &state)
{
    struct Program
    {
        std::string name;
        std::string path;
        std::vector<double> ms;
    };
    std::vector<Program> programs = { { "ours", TEV_BROWSER_PATH, {} },
                                      { "bare", BARE_WEB_VIEW_PATH, {} },
                                      { "renderer", TEV_CHROME_PROCESS_PATH, {} } };
    if (!g_other.empty()) {
        const std::string folder = g_other.substr(0, g_other.rfind('/') + 1);
        programs.push_back({ "other", g_other, {} });
        programs.push_back({ "other_renderer", folder + "TevChromeProcess", {} });
    }
    std::vector<double> ratio, otherRatio;
    for (auto _ : state) {
        for (int round = 0; round < 31; ++round) {
            for (Program &program : programs) {
                const double ms = execToMainMs(program.path.c_str());
                if (ms < 0) {
                    state.SkipWithError(("no main reached: " + program.path).c_str());
                    return;
                }
                program.ms.push_back(ms);
            }
            ratio.push_back(programs[0].ms.back() / programs[1].ms.back());
            if (!g_other.empty())
                otherRatio.push_back(programs[3].ms.back() / programs[1].ms.back());
        }
    }
    for (const Program &program : programs)
        state.counters[program.name + "_ms"] = median(program.ms);
    state.counters["ratio"] = median(ratio);
    if (!g_other.empty())
        state.counters["other_ratio"] = median(otherRatio);
}
BENCHMARK(BM_ExecToMain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    ::benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--other=", 8) == 0)
            g_other = argv[i] + 8;
    }
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
