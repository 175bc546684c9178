// Runs several commands in turn, RUNS times each, and prints for each command the
// median wall time, the median CPU time (user + system) and the peak resident
// memory of its process. Interleaving the commands spreads the machine's noise
// over all of them alike, so their ratios hold even when the times wander; each
// round starts one command further on, since the command that opened every round
// took 1 to 4% more CPU than the same program run last in it. Every
// run stays on the processor the timer started on: on a virtual machine a
// process that the system moved took up to half again as long, in spells that
// hit one command's runs more than another's.
//
//   timer RUNS [>FILE] [2>FILE] COMMAND ARGS... [-- [>FILE] [2>FILE] COMMAND ARGS...]...
//
// ">FILE" sends the command's standard output to FILE, "2>FILE" its standard
// error. One line per command:
//   wall_ms cpu_ms peak_rss_kib
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Command {
    const char* stdout_file = nullptr;
    const char* stderr_file = nullptr;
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

// Sends descriptor `fd` to the file `name`, emptied first; a null name leaves it.
bool redirect(const char* name, int fd)
{
    if (!name)
        return true;
    int file = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || dup2(file, fd) < 0)
        return false;
    close(file);
    return true;
}

bool run(Command& c)
{
    double start = now();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (!redirect(c.stdout_file, 1) || !redirect(c.stderr_file, 2))
            _exit(127);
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

// Keeps the timer, and so every command it runs, on the processor it runs on.
void stay_on_this_processor()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        std::perror("timer: the runs may move between processors");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: timer RUNS [>FILE] [2>FILE] COMMAND ARGS... [-- ...]\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::vector<Command> commands(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else if (argv[i][0] == '>' && commands.back().argv.empty()) {
            commands.back().stdout_file = argv[i] + 1;
        } else if (std::strncmp(argv[i], "2>", 2) == 0 && commands.back().argv.empty()) {
            commands.back().stderr_file = argv[i] + 2;
        } else {
            commands.back().argv.push_back(argv[i]);
        }
    }
    for (Command& c : commands) {
        if (c.argv.empty())
            return 2;
        c.argv.push_back(nullptr);
    }
    stay_on_this_processor();
    for (int r = 0; r < runs; ++r)
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (!run(commands[(r + i) % commands.size()]))
                return 1;
    for (Command& c : commands)
        std::printf("%.3f %.3f %ld\n", median(c.wall), median(c.cpu), c.peak_kib);
    return 0;
}
