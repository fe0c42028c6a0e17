/* A qemu-user plugin that counts, for every guest instruction address, how
 * many times the instruction there ran, and writes "ADDRESS COUNT" lines (both
 * decimal) at exit to the file named by its argument out=FILE (default
 * insn_profile.txt). bench/arm_profile turns two such files into ARM
 * instructions per frame by function.
 *
 * Each translated block counts its own runs, inline in the generated code; at
 * exit every instruction of a block is credited with them. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qemu_plugin_api.h"

EXPORTED int qemu_plugin_version = 1;

/* One translated block: how often it ran and where its instructions are. The
 * programs profiled run one thread, so the counters need no locking. */
struct block {
    uint64_t runs;
    size_t count;
    uint64_t addresses[];
};

static struct block** blocks;
static size_t block_count, block_room;
static char out_name[4096] = "insn_profile.txt";
static int out_of_memory;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    if (out_of_memory) return;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (block_count == block_room) {
        const size_t room = block_room ? 2 * block_room : 4096;
        struct block** grown = realloc(blocks, room * sizeof *grown);
        if (!grown) {
            out_of_memory = 1;
            return;
        }
        blocks = grown;
        block_room = room;
    }
    struct block* b = calloc(1, sizeof *b + n * sizeof b->addresses[0]);
    if (!b) {
        out_of_memory = 1;
        return;
    }
    b->count = n;
    for (size_t i = 0; i < n; i++) b->addresses[i] = qemu_plugin_insn_vaddr(qemu_plugin_tb_get_insn(tb, i));
    blocks[block_count++] = b;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->runs, 1);
}

static void on_exit_write(qemu_plugin_id_t id, void* userdata) {
    (void)id;
    (void)userdata;
    if (out_of_memory) {
        qemu_plugin_outs("insn_profile: out of memory, no profile written\n");
        return;
    }
    FILE* f = fopen(out_name, "w");
    if (!f) {
        qemu_plugin_outs("insn_profile: cannot write the profile file\n");
        return;
    }
    for (size_t k = 0; k < block_count; k++) {
        const struct block* b = blocks[k];
        if (!b->runs) continue;
        for (size_t i = 0; i < b->count; i++) fprintf(f, "%" PRIu64 " %" PRIu64 "\n", b->addresses[i], b->runs);
    }
    if (fclose(f) != 0) qemu_plugin_outs("insn_profile: the profile file was not written whole\n");
}

EXPORTED int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info, int argc, char** argv) {
    (void)info;
    for (int i = 0; i < argc; i++)
        if (strncmp(argv[i], "out=", 4) == 0) snprintf(out_name, sizeof out_name, "%s", argv[i] + 4);
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_exit_write, NULL);
    return 0;
}
