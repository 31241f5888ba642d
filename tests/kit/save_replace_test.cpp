// The kit's save and replace against the real module: a save the library
// fails (a picture it will not encode, a file that may grow no further)
// leaves the old file byte for byte and no new file in the folder; a save
// that succeeds replaces the content, as cjpeg writes it, and keeps the
// file's permissions; a symbolic link is followed, unless another user
// planted it where the kernel's protected_symlinks rule would refuse it,
// which is refused; the names that replacing would change more than the
// content of, and a target mounted over, are written in place, and there
// too a failed save, or a disk without room for the new file, leaves the
// old file as it was; and the folder is synced after the move.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/unprivileged.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_builder.h"
#include "support/reference.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

namespace {

struct Saved {
    uint8_t result;
    TolvanSaveWay way;
};

Saved save_replacing(const std::string &name, const std::vector<uint8_t> &bmp)
{
    reset_test_host();
    HostVar picture = host_variable_from(bmp);
    Saved saved;
    saved.way = TOLVAN_SAVE_IN_PLACE_WINDOWS_LINK; // never taken here: shows a way was set
    saved.result = tolvan_save_replace(&built_module(), test_host_services(), name.c_str(), &picture, &saved.way);
    release_host_variable(&picture);
    return saved;
}

// What cjpeg makes of the picture, the content a successful save must give.
std::vector<uint8_t> cjpeg_of(const std::vector<uint8_t> &bmp, const std::string &folder)
{
    write_file(folder + "/cjpeg-input.bmp", bmp);
    return read_file(run_cjpeg(folder + "/cjpeg-input.bmp", "", folder + "/cjpeg-output.jpg"));
}

// Old content large enough to pass the file-size limit below on its own.
std::vector<uint8_t> old_content()
{
    std::vector<uint8_t> bytes(20000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

constexpr uint64_t FILE_SIZE_LIMIT = 10000;

// The disk filled as the suite fills it: a file-size limit the JPEG passes.
Saved save_with_file_size_limit(const std::string &name, const std::vector<uint8_t> &bmp)
{
#ifdef _WIN32
    return save_replacing(name, bmp);
#else
    rlimit saved_limit;
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    rlimit limited = saved_limit;
    limited.rlim_cur = FILE_SIZE_LIMIT;
    void (*saved_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    Saved saved = save_replacing(name, bmp);
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_handler);
    return saved;
#endif
}

struct FailureCase {
    const char *label;
    uint32_t width;
    uint32_t height;
    bool limit_file_size;
    const char *message;
};

const FailureCase FAILURES[] = {
    {"width_0", 0, 5, false, "Empty JPEG image (DNL not supported)\r\n"},
    {"width_65501", 65501, 1, false, "Maximum supported image dimension is 65500 pixels\r\n"},
    {"disk_full", 200, 200, true, "Output file write error --- out of disk space?\r\n"},
};

TEST(SaveReplace, FailedSaveKeepsTheOldFileAndLeavesNoNewOne)
{
    const std::vector<uint8_t> old_bytes = old_content();
    for (const FailureCase &c : FAILURES) {
#ifdef _WIN32
        if (c.limit_file_size) {
            continue;  // no file-size limit on this platform
        }
#endif
        std::vector<uint8_t> bmp = small_picture(c.width, c.height);
        if (c.limit_file_size) {
            ASSERT_GT(cjpeg_of(bmp, scratch_dir()).size(), 2 * FILE_SIZE_LIMIT);
        }
        for (bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (existing ? ", existing target" : ", missing target"));
            std::string folder = scratch_dir() + "/" + c.label + (existing ? "-existing" : "-missing");
            fs::create_directory(folder);
            std::string target = folder + "/picture.jpg";
            if (existing) {
                write_file(target, old_bytes);
            }
            Saved saved = c.limit_file_size ? save_with_file_size_limit(target, bmp) : save_replacing(target, bmp);
            EXPECT_EQ(saved.result, TOLVAN_SAVE_LIBRARY_FAILED);
            EXPECT_EQ(saved.way, TOLVAN_SAVE_REPLACING);
            EXPECT_EQ(test_host_ledger().printed, c.message);
            if (existing) {
                EXPECT_TRUE(read_file(target) == old_bytes) << "the old file changed";
                EXPECT_EQ(names_in(folder), std::set<std::string>{"picture.jpg"});
            } else {
                EXPECT_TRUE(names_in(folder).empty()) << "a file was left: " << *names_in(folder).begin();
            }
        }
    }
}

TEST(SaveReplace, SuccessReplacesTheContentAndKeepsPermissions)
{
    std::string folder = scratch_dir() + "/replaced";
    fs::create_directory(folder);
    std::string target = folder + "/picture.jpg";
    write_file(target, old_content());
#ifndef _WIN32
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
#endif
    std::vector<uint8_t> bmp = small_picture(33, 17, 8);
    Saved saved = save_replacing(target, bmp);
    ASSERT_EQ(saved.result, TOLVAN_OK) << test_host_ledger().printed;
    EXPECT_EQ(saved.way, TOLVAN_SAVE_REPLACING);
    EXPECT_TRUE(read_file(target) == cjpeg_of(bmp, scratch_dir()));
    EXPECT_EQ(names_in(folder), std::set<std::string>{"picture.jpg"});
#ifndef _WIN32
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
#endif
    // A missing target is made, as JpegSave alone makes it.
    std::string made = folder + "/new.jpg";
    ASSERT_EQ(save_replacing(made, bmp).result, TOLVAN_OK);
    EXPECT_TRUE(read_file(made) == read_file(target));
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"new.jpg", "picture.jpg"}));
}

// Replacing a file with more than one name would split the names: the
// call writes it in place (the second name sees the new content), and a
// failed save (a picture the library will not encode, a file that may grow
// no further) leaves both names as they were.
TEST(SaveReplace, HardLinkedFileIsWrittenInPlaceAndKeptOnFailure)
{
    std::string folder = scratch_dir() + "/linked";
    fs::create_directory(folder);
    std::string first = folder + "/first.jpg";
    std::string second = folder + "/second.jpg";
    write_file(first, old_content());
    fs::create_hard_link(first, second);
    std::vector<uint8_t> bmp = small_picture(16, 16);
    Saved saved = save_replacing(first, bmp);
    ASSERT_EQ(saved.result, TOLVAN_OK) << test_host_ledger().printed;
    EXPECT_EQ(saved.way, TOLVAN_SAVE_IN_PLACE_LINKED);
    std::vector<uint8_t> expected = cjpeg_of(bmp, scratch_dir());
    EXPECT_TRUE(read_file(first) == expected);
    EXPECT_TRUE(read_file(second) == expected);

    std::vector<uint8_t> large = small_picture(200, 200);
    for (bool limit_file_size : {false, true}) {
#ifdef _WIN32
        if (limit_file_size) {
            continue; // no file-size limit on this platform
        }
#endif
        SCOPED_TRACE(limit_file_size ? "past the file-size limit" : "a picture the library refuses");
        Saved failed = limit_file_size ? save_with_file_size_limit(first, large)
                                       : save_replacing(first, small_picture(0, 5));
        EXPECT_EQ(failed.result, TOLVAN_SAVE_LIBRARY_FAILED);
        EXPECT_EQ(failed.way, TOLVAN_SAVE_IN_PLACE_LINKED);
        EXPECT_TRUE(read_file(second) == expected) << "the old content changed";
    }
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"first.jpg", "second.jpg"}));
}

#ifndef _WIN32

TEST(SaveReplace, SymbolicLinkIsFollowedAndKept)
{
    std::string folder = scratch_dir();
    fs::create_directory(folder + "/real");
    std::string real = folder + "/real/picture.jpg";
    std::string link = folder + "/link.jpg";
    write_file(real, old_content());
    fs::create_symlink("real/picture.jpg", link);

    Saved failed = save_replacing(link, small_picture(0, 5));
    EXPECT_EQ(failed.result, TOLVAN_SAVE_LIBRARY_FAILED);
    EXPECT_TRUE(read_file(real) == old_content());
    EXPECT_EQ(names_in(folder + "/real"), std::set<std::string>{"picture.jpg"});

    std::vector<uint8_t> bmp = small_picture(16, 16);
    Saved saved = save_replacing(link, bmp);
    ASSERT_EQ(saved.result, TOLVAN_OK) << test_host_ledger().printed;
    EXPECT_EQ(saved.way, TOLVAN_SAVE_REPLACING);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(read_file(real) == cjpeg_of(bmp, folder));
    EXPECT_EQ(names_in(folder + "/real"), std::set<std::string>{"picture.jpg"});
}

TEST(SaveReplace, FifoAndDeviceAreWrittenInPlace)
{
    std::vector<uint8_t> bmp = small_picture(16, 16);
    std::string folder = scratch_dir();
    std::string fifo = folder + "/pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] { received = read_file(fifo); });
    Saved through_fifo = save_replacing(fifo, bmp);
    reader.join();
    EXPECT_EQ(through_fifo.result, TOLVAN_OK);
    EXPECT_EQ(through_fifo.way, TOLVAN_SAVE_IN_PLACE_NOT_FILE);
    EXPECT_TRUE(received == cjpeg_of(bmp, folder));
    EXPECT_EQ(names_in(folder).count("pipe.jpg"), 1u);

    Saved to_device = save_replacing("/dev/null", bmp);
    EXPECT_EQ(to_device.result, TOLVAN_OK);
    EXPECT_EQ(to_device.way, TOLVAN_SAVE_IN_PLACE_NOT_FILE);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

}

// Standard output sent to a regular file, named by the name that reaches
// the open descriptor: replacing the file would leave the descriptor on
// the old one. A child process, so the test's own output is not touched.
TEST(SaveReplace, StandardOutputIsWrittenInPlace)
{
    std::string folder = scratch_dir();
    std::string file = folder + "/stdout.jpg";
    write_file(file, old_content());
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::vector<uint8_t> bmp = small_picture(16, 16);
    std::vector<uint8_t> expected = cjpeg_of(bmp, folder);
    std::fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int out = open(file.c_str(), O_WRONLY);
        if (out < 0 || dup2(out, 1) < 0) {
            _exit(CHECK_WRONG_STATE);
        }
        Saved saved = save_replacing("/dev/stdout", bmp);
        _exit(saved.way == TOLVAN_SAVE_IN_PLACE_NOT_FILE ? saved.result : CHECK_WRONG_STATE);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), TOLVAN_OK);
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(read_file(file) == expected);
    EXPECT_EQ(names_in(folder).count("stdout.jpg"), 1u);
}

// A name of the full 259 bytes the module keeps is replaced too: the module
// is handed the new file by its short descriptor name, not by a path
// longer than the target's.
TEST(SaveReplace, LongNameIsReplaced)
{
    std::string folder = scratch_dir();
    std::string target = folder + "/" + std::string(TOLVAN_HOST_NAME_MAX - folder.size() - 1, 'n');
    ASSERT_EQ(target.size(), TOLVAN_HOST_NAME_MAX);
    write_file(target, old_content());
    std::vector<uint8_t> bmp = small_picture(16, 16);
    Saved saved = save_replacing(target, bmp);
    EXPECT_EQ(saved.result, TOLVAN_OK);
    EXPECT_EQ(saved.way, TOLVAN_SAVE_REPLACING);
    EXPECT_TRUE(read_file(target) == cjpeg_of(bmp, folder));
    EXPECT_EQ(save_replacing(target + "x", bmp).result, TOLVAN_HOST_NAME_TOO_LONG);
}

// Folders where the process may not put a new file in the target's place,
// holding a file it may write: the file is written in place, and a failed
// save before leaves it as it was. The process runs as an ordinary user,
// since root makes and moves files anywhere.
struct FolderCase {
    const char *label;
    mode_t folder_mode;
    TolvanSaveWay way;
};

const FolderCase FOLDER_CASES[] = {
    {"closed", 0555, TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE},
    // The folder and the file are root's; the user may make files there but
    // not move one over root's file.
    {"sticky", 01777, TOLVAN_SAVE_IN_PLACE_STICKY},
};

struct FolderSave {
    std::string target;
    std::vector<uint8_t> bmp;
    TolvanSaveWay way;
};

int save_in_folder(const void *context)
{
    const FolderSave &c = *static_cast<const FolderSave *>(context);
    // A tree under a folder others may not enter (root's home) keeps the
    // ordinary user from the target and from the module alike.
    if (std::FILE *target = std::fopen(c.target.c_str(), "rb")) {
        std::fclose(target);
    } else {
        return CHECK_UNREACHABLE;
    }
    Saved failed = save_replacing(c.target, small_picture(0, 5));
    if (failed.result != TOLVAN_SAVE_LIBRARY_FAILED || failed.way != c.way || read_file(c.target) != old_content()) {
        return CHECK_WRONG_STATE;
    }
    Saved saved = save_replacing(c.target, c.bmp);
    if (saved.way != c.way || test_host_ledger().live.size() != 0) {
        return CHECK_WRONG_STATE;
    }
    return saved.result;
}

class SaveReplaceFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SaveReplaceFolder, FileIsWrittenInPlace)
{
    const FolderCase &param = GetParam();
    if ((param.folder_mode & S_ISVTX) != 0 && geteuid() != 0) {
        GTEST_SKIP() << "needs root to own the file that another user saves over";
    }
    std::string folder = scratch_dir() + "/" + param.label;
    fs::remove_all(folder);
    fs::create_directory(folder);
    FolderSave c{folder + "/picture.jpg", small_picture(16, 16), param.way};
    write_file(c.target, old_content());
    ASSERT_EQ(chmod(c.target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), param.folder_mode), 0);
    int result = run_bound_by_permissions(folder.c_str(), W_OK, save_in_folder, &c);
    chmod(folder.c_str(), 0755);  // so the next run can empty the folder
    if (result == -1 || result == CHECK_UNREACHABLE) {
        GTEST_SKIP() << "no ordinary user can reach the scratch folder";
    }
    EXPECT_EQ(result, TOLVAN_OK);
    EXPECT_TRUE(read_file(c.target) == cjpeg_of(c.bmp, scratch_dir()));
    EXPECT_EQ(names_in(folder), std::set<std::string>{"picture.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Folders, SaveReplaceFolder, ::testing::ValuesIn(FOLDER_CASES),
                         [](const ::testing::TestParamInfo<FolderCase> &row) { return std::string(row.param.label); });

// The kernel's protected_symlinks rule, decided by the kit whatever the
// system's setting (off on many machines): a link in a sticky folder that
// everyone may write, owned neither by this user nor by the folder's
// owner, is refused, with nothing written through it; the links the rule
// lets this user follow are followed. Another user plants the link, as an
// attacker would in /tmp; root gives the folders their owners.
struct LinkCase {
    const char *label;
    uid_t link_owner;
    uid_t folder_owner;
    bool refused;
};

const LinkCase LINK_CASES[] = {
    {"another_users_link", 65534, 0, true},
    {"folder_owners_link", 65534, 65534, false},
    {"own_link", 0, 65534, false},
};

TEST(SaveReplace, LinkPlantedInStickyFolderIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folders other owners and plant as another user";
    }
    std::vector<uint8_t> bmp = small_picture(16, 16);
    std::vector<uint8_t> expected = cjpeg_of(bmp, scratch_dir());
    for (const LinkCase &c : LINK_CASES) {
        SCOPED_TRACE(c.label);
        std::string folder = scratch_dir() + "/" + c.label;
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        std::string sticky = folder + "/tmp";
        fs::create_directory(sticky);
        ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
        ASSERT_EQ(chown(sticky.c_str(), c.folder_owner, c.folder_owner), 0);
        std::string real = folder + "/real.jpg";
        write_file(real, old_content());
        for (const char *leaf : {"link.jpg", "link.bmp"}) {
            if (!symlink_as_user(real.c_str(), (sticky + "/" + leaf).c_str(), c.link_owner)) {
                GTEST_SKIP() << "user " << c.link_owner << " cannot reach the scratch folder";
            }
        }
        Saved saved = save_replacing(sticky + "/link.jpg", bmp);
        std::vector<uint8_t> after_save = read_file(real);
        HostVar block{bmp.data(), static_cast<uint32_t>(bmp.size())};
        TolvanSaveWay way = TOLVAN_SAVE_IN_PLACE_WINDOWS_LINK;
        int error = -1;
        int wrote = tolvan_bmp_file_write((sticky + "/link.bmp").c_str(), &block, &way, &error);
        if (c.refused) {
            EXPECT_EQ(saved.result, TOLVAN_HOST_PROTECTED_LINK);
            EXPECT_EQ(saved.way, TOLVAN_SAVE_IN_PLACE_PROTECTED_LINK);
            EXPECT_EQ(test_host_ledger().printed, "") << "the module was called";
            EXPECT_EQ(wrote, 0);
            EXPECT_EQ(error, EACCES);
            EXPECT_EQ(way, TOLVAN_SAVE_IN_PLACE_PROTECTED_LINK);
            EXPECT_TRUE(read_file(real) == old_content()) << "written through the planted link";
        } else {
            EXPECT_EQ(saved.result, TOLVAN_OK) << test_host_ledger().printed;
            EXPECT_EQ(saved.way, TOLVAN_SAVE_REPLACING);
            EXPECT_TRUE(after_save == expected);
            EXPECT_EQ(wrote, 1) << error;
            EXPECT_EQ(way, TOLVAN_SAVE_REPLACING);
            EXPECT_TRUE(read_file(real) == bmp);
        }
        for (const char *leaf : {"link.jpg", "link.bmp"}) {
            EXPECT_TRUE(fs::is_symlink(sticky + "/" + leaf)) << leaf;
        }
        EXPECT_EQ(names_in(sticky), (std::set<std::string>{"link.bmp", "link.jpg"}));
        EXPECT_EQ(names_in(folder), (std::set<std::string>{"real.jpg", "tmp"}));
    }
}

constexpr int NO_MOUNT = 77;

// Runs body in a child process with a mount namespace of its own, so its
// mounts end with it; body's value as the exit status, NO_MOUNT when no
// namespace could be had (or body could not mount), -1 when the child
// ended otherwise.
template <typename Body>
int in_own_mount_namespace(Body body)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // The type is not read here; named all the same, since Valgrind
        // checks it as a string.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(NO_MOUNT);
        }
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A target with a file bind-mounted over it cannot be renamed over
// (EBUSY): it is written in place, through the mount.
TEST(SaveReplace, BindMountedTargetIsWrittenInPlace)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount";
    }
    std::string folder = scratch_dir() + "/mounted";
    fs::create_directory(folder);
    std::string source = folder + "/source.jpg";
    std::string target = folder + "/target.jpg";
    write_file(source, old_content());
    write_file(target, old_content());
    std::vector<uint8_t> bmp = small_picture(16, 16);
    int status = in_own_mount_namespace([&] {
        if (mount(source.c_str(), target.c_str(), "none", MS_BIND, nullptr) != 0) {
            return NO_MOUNT;
        }
        Saved saved = save_replacing(target, bmp);
        return saved.way == TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE ? int{saved.result} : CHECK_WRONG_STATE;
    });
    if (status == NO_MOUNT) {
        GTEST_SKIP() << "no mount namespace to be had here";
    }
    EXPECT_EQ(status, TOLVAN_OK) << "250: not written in place";
    EXPECT_TRUE(read_file(source) == cjpeg_of(bmp, scratch_dir())) << "not written through the mount";
    EXPECT_TRUE(read_file(target) == old_content()) << "the file under the mount changed";
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"source.jpg", "target.jpg"}));
}

// A disk without room for the new file, met by the in-place ways before
// any byte of the old file changes: a hard-linked file, and a target with
// another file bind-mounted over it (the move gives EBUSY, and the complete
// new file is then copied over it), both on a small tmpfs that another
// file nearly fills. The save and the BMP writer each leave the old bytes
// and the old length.
TEST(SaveReplace, InPlaceWritesMeetAFullDiskBeforeAnyByteChanges)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount";
    }
    std::string folder = scratch_dir();
    std::string disk = folder + "/disk";
    fs::create_directory(disk);
    std::string first = disk + "/first.jpg";
    std::string mounted = disk + "/mounted.jpg";
    std::string target = folder + "/target.jpg";
    write_file(target, {1});
    std::vector<uint8_t> old_bytes(20 * 1024);
    for (size_t i = 0; i < old_bytes.size(); ++i) {
        old_bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    std::vector<uint8_t> bmp = small_picture(400, 400);
    ASSERT_GT(cjpeg_of(bmp, folder).size(), 64u * 1024) << "the JPEG must pass the room left";
    int status = in_own_mount_namespace([&] {
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
            return NO_MOUNT;
        }
        write_file(first, old_bytes);
        fs::create_hard_link(first, disk + "/second.jpg");
        write_file(mounted, old_bytes);
        write_file(disk + "/filler", std::vector<uint8_t>(200 * 1024, 0xF1)); // 16 kB left
        if (mount(mounted.c_str(), target.c_str(), "none", MS_BIND, nullptr) != 0) {
            return NO_MOUNT;
        }
        HostVar block{bmp.data(), static_cast<uint32_t>(bmp.size())};
        struct Way {
            std::string name;
            std::string file; // what the name writes
            TolvanSaveWay way;
        };
        int step = 0;
        for (const Way &w : {Way{first, first, TOLVAN_SAVE_IN_PLACE_LINKED},
                             Way{target, mounted, TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE}}) {
            Saved saved = save_replacing(w.name, bmp);
            ++step;
            if (saved.result != TOLVAN_HOST_NOT_REPLACED || saved.way != w.way || read_file(w.file) != old_bytes) {
                return step;
            }
            TolvanSaveWay way = TOLVAN_SAVE_REPLACING;
            int error = 0;
            int wrote = tolvan_bmp_file_write(w.name.c_str(), &block, &way, &error);
            ++step;
            if (wrote != 0 || error != ENOSPC || way != w.way || read_file(w.file) != old_bytes) {
                return step;
            }
        }
        return names_in(disk) == std::set<std::string>{"filler", "first.jpg", "mounted.jpg", "second.jpg"} &&
                       names_in(folder) == std::set<std::string>{"cjpeg-input.bmp", "cjpeg-output.jpg", "disk",
                                                                 "target.jpg"}
                   ? 0
                   : 50;
    });
    if (status == NO_MOUNT) {
        GTEST_SKIP() << "no mount namespace to be had here";
    }
    EXPECT_EQ(status, 0) << "1-2: the linked file, 3-4: the mounted target (odd: the save, even: the BMP); "
                            "50: a file left";
}

// After the move the folder is synced, so the new name survives a crash:
// strace shows fsync on the target's folder after the rename. The save
// runs in this test program started again under strace, in the test below
// that runs only when asked for.
TEST(SaveReplaceTraced, DISABLED_SaveToTheTargetNamedInTheEnvironment)
{
    const char *target = std::getenv("KIT_TRACED_TARGET");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(save_replacing(target, small_picture(16, 16)).result, TOLVAN_OK);
}

TEST(SaveReplace, FolderIsSyncedAfterTheMove)
{
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "strace here would trace the emulator, not this program";
#else
    if (run_command("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed (scripts/setup-packages.sh installs it)";
    }
    char self[4096];
    ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(got, 0);
    self[got] = '\0';
    if (std::string(self).find("kit_tests") == std::string::npos) {
        GTEST_SKIP() << "running under " << self << ", not as the test program itself";
    }
    std::string folder = fs::canonical(scratch_dir()).string();
    std::string target = folder + "/traced.jpg";
    write_file(target, old_content());
    std::string trace = folder + "/trace.txt";
    // The leak checker cannot run under a tracer: off in the traced run
    // (the same save runs with it in the other tests). The traced run is
    // one case of its own: none of the sharding or report settings a suite
    // run gives this process.
    std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT"
                          " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" KIT_TRACED_TARGET='" + target +
                          "' strace -f -y -o '" + trace +
                          "' -e trace=rename,renameat,renameat2,fsync '" + self +
                          "' --gtest_also_run_disabled_tests"
                          " --gtest_filter=SaveReplaceTraced.* >/dev/null 2>&1";
    ASSERT_EQ(run_command(command), 0);
    std::vector<uint8_t> bytes = read_file(trace);
    std::string text(bytes.begin(), bytes.end());
    size_t moved = text.find("\"traced.jpg\") = 0");
    ASSERT_NE(moved, std::string::npos) << "no rename onto the target in:\n" << text;
    EXPECT_NE(text.find("fsync(", moved), std::string::npos) << text;
    EXPECT_NE(text.find("<" + folder + ">) = 0", moved), std::string::npos)
        << "no fsync of the folder after the rename in:\n" << text;
#endif
}

#endif

} // namespace
