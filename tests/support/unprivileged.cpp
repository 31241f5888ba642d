// A forked child drops root's rights before it runs the check; the module
// is already loaded in the parent, so the child calls it as it is.
#include "support/unprivileged.h"

#ifdef _WIN32

int run_bound_by_permissions(const char *, int, int (*)(const void *), const void *)
{
    return -1;
}

bool symlink_as_user(const char *, const char *, unsigned)
{
    return false;
}

#else
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {
constexpr uid_t NOBODY = 65534;
constexpr int COULD_NOT_DROP = 252;
}

int run_bound_by_permissions(const char *probe, int mode, int (*check)(const void *context),
                             const void *context)
{
    if (access(probe, mode) != 0) {
        return check(context);
    }
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
            _exit(COULD_NOT_DROP);
        }
        _exit(check(context));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    int value = WEXITSTATUS(status);
    return value == COULD_NOT_DROP ? -1 : value;
}

bool symlink_as_user(const char *to, const char *link, unsigned owner)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        uid_t user = static_cast<uid_t>(owner);
        if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(COULD_NOT_DROP);
        }
        _exit(symlink(to, link) == 0 ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif
