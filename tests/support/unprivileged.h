// Running a check as an ordinary user. Tests often run as root, who may
// read and write any file whatever its permission bits; a check that needs
// the bits to apply runs in a child process that has given that up.
#pragma once

// What a check returns besides a result code.
constexpr int CHECK_WRONG_STATE = 250;  // the host's variables or ledger were not as they should be
constexpr int CHECK_UNREACHABLE = 251;  // the ordinary user cannot reach the test's folder

// Runs check(context) with the permission bits applying to it: directly
// when this process is already bound by them (access(probe, mode) refuses,
// mode R_OK or W_OK), else in a child process that has become user and
// group 65534 ("nobody"). Returns check's value, or -1 when the child
// could not become that user.
int run_bound_by_permissions(const char *probe, int mode, int (*check)(const void *context),
                             const void *context);

// Makes the symbolic link link, pointing to to, as user and group owner
// (in a child process that has given up root's rights, unless owner is
// 0), as another user would plant it. False when that user could not make
// it (cannot reach the folder, say); always false on Windows.
bool symlink_as_user(const char *to, const char *link, unsigned owner);
