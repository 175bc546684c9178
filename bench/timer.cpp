// Runs several commands in turn, RUNS times each, and prints for each command the
// median wall time, the median CPU time (user + system) and the peak resident
// memory of its process. Interleaving the commands spreads the machine's noise
// over all of them alike, so their ratios hold even when the times wander.
//
//   timer RUNS [>FILE] COMMAND ARGS... [-- [>FILE] COMMAND ARGS...]...
//
// ">FILE" sends the command's standard output to FILE. One line per command:
//   wall_ms cpu_ms peak_rss_kib
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Command {
    const char* stdout_file = nullptr;
    std::vector<char*> argv;
    std::vector<double> wall, cpu;
    long peak_kib = 0;
};

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool run(Command& c)
{
    double start = now();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (c.stdout_file) {
            int fd = open(c.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(127);
            close(fd);
        }
        execvp(c.argv[0], c.argv.data());
        _exit(127);
    }
    int status;
    rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid)
        return false;
    double wall = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "timer: %s failed\n", c.argv[0]);
        return false;
    }
    c.wall.push_back(wall * 1e3);
    c.cpu.push_back((ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                    (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
    c.peak_kib = std::max(c.peak_kib, ru.ru_maxrss);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: timer RUNS [>FILE] COMMAND ARGS... [-- ...]\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::vector<Command> commands(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else if (argv[i][0] == '>' && commands.back().argv.empty()) {
            commands.back().stdout_file = argv[i] + 1;
        } else {
            commands.back().argv.push_back(argv[i]);
        }
    }
    for (Command& c : commands) {
        if (c.argv.empty())
            return 2;
        c.argv.push_back(nullptr);
    }
    for (int r = 0; r < runs; ++r)
        for (Command& c : commands)
            if (!run(c))
                return 1;
    for (Command& c : commands)
        std::printf("%.3f %.3f %ld\n", median(c.wall), median(c.cpu), c.peak_kib);
    return 0;
}
