/*
 * qemu_insn_count.c: a plugin for qemu-user that counts the guest
 * instructions a program executes and writes the total to the file named
 * by its out= argument (stderr without one), for bench/run-qemu-count.sh:
 * under emulation times say little, instruction counts are exact and the
 * same from run to run.
 *   qemu-aarch64 -plugin qemu_insn_count.so,out=FILE[,blocks=FILE2] PROGRAM...
 * With blocks=FILE2 it also writes each translated block's guest address
 * and the instructions executed in it, one "ADDRESS COUNT" line each, for
 * bench/qemu_functions.py to add up by function.
 * The few declarations of qemu's plugin interface it uses are written
 * here, as that interface (version 1) defines them, since Debian ships no
 * header for it.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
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
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);

#define PLUGIN_EXPORT __attribute__((visibility("default")))

PLUGIN_EXPORT int qemu_plugin_version = 1;

static uint64_t executed;
static const char *out_path;
static const char *blocks_path;

/* A translated block's own count, for blocks=. */
struct block_count {
    uint64_t address;
    uint64_t executed;
    struct block_count *next;
};
static struct block_count *blocks;

/* Each translated block adds its instruction count whenever it runs
 * (the benchmark's programs are single-threaded, so one counter), and
 * with blocks= to a counter of its own as well. */
static void count_block(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    uint64_t size = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, size);
    if (blocks_path != NULL) {
        struct block_count *block = calloc(1, sizeof *block);
        if (block == NULL)
            return;
        block->address = qemu_plugin_tb_vaddr(tb);
        block->next = blocks;
        blocks = block;
        qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &block->executed, size);
    }
}

static void write_blocks(void)
{
    FILE *out = fopen(blocks_path, "w");
    if (out == NULL)
        return;
    for (struct block_count *block = blocks; block != NULL; block = block->next)
        if (block->executed != 0)
            fprintf(out, "%llx %llu\n", (unsigned long long)block->address, (unsigned long long)block->executed);
    fclose(out);
}

static void write_total(qemu_plugin_id_t id, void *userdata)
{
    FILE *out = out_path ? fopen(out_path, "w") : stderr;
    (void)id;
    (void)userdata;
    if (blocks_path != NULL)
        write_blocks();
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
        else if (strncmp(argv[i], "blocks=", 7) == 0)
            blocks_path = argv[i] + 7;
    qemu_plugin_register_vcpu_tb_trans_cb(id, count_block);
    qemu_plugin_register_atexit_cb(id, write_total, NULL);
    return 0;
}
