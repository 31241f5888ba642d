/*
 * qemu_insn_count.c: a plugin for qemu-user that counts the guest
 * instructions a program executes and writes the total to the file named
 * by its out= argument (stderr without one), for bench/run-qemu-count.sh:
 * under emulation times say little, instruction counts are exact and the
 * same from run to run.
 *   qemu-aarch64 -plugin qemu_insn_count.so,out=FILE PROGRAM...
 * The few declarations of qemu's plugin interface it uses are written
 * here, as that interface (version 1) defines them, since Debian ships no
 * header for it.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
typedef struct {
    const char *target_name;
    struct {
        int min;
        int cur;
    } version;
    bool system_emulation;
} qemu_info_t;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op, void *ptr,
                                              uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);

#define PLUGIN_EXPORT __attribute__((visibility("default")))

PLUGIN_EXPORT int qemu_plugin_version = 1;

static uint64_t executed;
static const char *out_path;

/* Each translated block adds its instruction count whenever it runs
 * (the benchmark's programs are single-threaded, so one counter). */
static void count_block(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
}

static void write_total(qemu_plugin_id_t id, void *userdata)
{
    FILE *out = out_path ? fopen(out_path, "w") : stderr;
    (void)id;
    (void)userdata;
    if (out == NULL)
        return;
    fprintf(out, "%llu\n", (unsigned long long)executed);
    if (out != stderr)
        fclose(out);
}

PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    (void)info;
    for (int i = 0; i < argc; i++)
        if (strncmp(argv[i], "out=", 4) == 0)
            out_path = argv[i] + 4;
    qemu_plugin_register_vcpu_tb_trans_cb(id, count_block);
    qemu_plugin_register_atexit_cb(id, write_total, NULL);
    return 0;
}
