/* A qemu-user plugin that counts the guest instructions a program executes
 * and prints the total when it exits: "instructions N" on standard error.
 *
 * Each translated block adds its instruction count to the counter every
 * time it runs, inline in the generated code. */
#include <inttypes.h>
#include <stdio.h>

#include "qemu_plugin_api.h"

EXPORTED int qemu_plugin_version = 1;

/* The programs counted run one thread: one counter serves. */
static uint64_t instructions;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &instructions,
                                             qemu_plugin_tb_n_insns(tb));
}

static void on_exit(qemu_plugin_id_t id, void* userdata) {
    (void)id;
    (void)userdata;
    char line[64];
    snprintf(line, sizeof line, "instructions %" PRIu64 "\n", instructions);
    qemu_plugin_outs(line);
}

EXPORTED int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info, int argc, char** argv) {
    (void)info;
    (void)argc;
    (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_exit, NULL);
    return 0;
}
