// Runs one command as a child process and reports its wall time and peak
// resident memory, as the whole-process comparisons need them:
//
//   tolvan_process_meter COMMAND [ARGS...]
//
// prints "SECONDS MAX_RSS_KIB USER_SECONDS SYSTEM_SECONDS" on standard
// output (the CPU times of the child and its own children) and exits with the
// child's status. The child's standard output is dropped (the jobs measured
// write files, and a report line would mix with the figures); its errors
// go where this program's go.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double seconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    std::fflush(nullptr);
    double start = seconds_now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        int nothing = open("/dev/null", O_WRONLY);
        if (nothing >= 0) {
            dup2(nothing, STDOUT_FILENO);
            close(nothing);
        }
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    double elapsed = seconds_now() - start;
    auto seconds_of = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    std::printf("%.6f %ld %.6f %.6f\n", elapsed, usage.ru_maxrss, seconds_of(usage.ru_utime),
                seconds_of(usage.ru_stime));
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
