// From exec to main: the dynamic loader's work (loading the libraries, relocating, binding) and
// every constructor before main, for TevBrowser, the bare web view program (BareWebView) and
// TevChromeProcess, started in turns (ours, bare, renderer, ...). MainEntryProbe, preloaded,
// ends each process where its main begins and writes the time of that moment.
// Reported: medians of the rounds and the median of the per-round ratios ours / bare.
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ExecToMain(benchmark::State &state)
{
    std::vector<double> ours, bare, renderer, ratio;
    for (auto _ : state) {
        for (int round = 0; round < 31; ++round) {
            const double a = execToMainMs(TEV_BROWSER_PATH);
            const double b = execToMainMs(BARE_WEB_VIEW_PATH);
            const double c = execToMainMs(TEV_CHROME_PROCESS_PATH);
            if (a < 0 || b < 0 || c < 0) {
                state.SkipWithError("a program did not reach its main");
                return;
            }
            ours.push_back(a);
            bare.push_back(b);
            renderer.push_back(c);
            ratio.push_back(a / b);
        }
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["bare_ms"] = median(bare);
    state.counters["renderer_ms"] = median(renderer);
    state.counters["ratio"] = median(ratio);
}
BENCHMARK(BM_ExecToMain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
