/* A qemu-user TCG plugin (plugin API version 1, as qemu 7.2 takes it):
   counts how often each translated block runs and writes, at exit, one
   line per block that ran: its address, its count and its instructions'
   bytes in hex, to the file named by BLOCK_COUNTS_OUT. The few plugin
   functions it calls are declared here, as qemu's plugin interface
   defines them, since Debian's qemu-user ships no plugin header. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct {
  const char *target_name;
  struct { int min, cur; } version;
  bool system_emulation;
  union { struct { int smp_vcpus, max_vcpus; } system; };
} qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, void (*)(qemu_plugin_id_t, struct qemu_plugin_tb *));
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *, enum qemu_plugin_op, void *, uint64_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, void (*)(qemu_plugin_id_t, void *), void *);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *, size_t);
const void *qemu_plugin_insn_data(const struct qemu_plugin_insn *);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn *);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

struct block {
  uint64_t address, count;
  size_t size;
  uint8_t *bytes;
  struct block *next;
};
static struct block *blocks;

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
  (void)id;
  struct block *b = calloc(1, sizeof *b);
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t k = 0; k < n; ++k) b->size += qemu_plugin_insn_size(qemu_plugin_tb_get_insn(tb, k));
  b->bytes = malloc(b->size);
  b->address = qemu_plugin_tb_vaddr(tb);
  size_t at = 0;
  for (size_t k = 0; k < n; ++k) {
    const struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, k);
    memcpy(b->bytes + at, qemu_plugin_insn_data(insn), qemu_plugin_insn_size(insn));
    at += qemu_plugin_insn_size(insn);
  }
  b->next = blocks;
  blocks = b;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->count, 1);
}

static void at_exit(qemu_plugin_id_t id, void *unused) {
  (void)id;
  (void)unused;
  const char *name = getenv("BLOCK_COUNTS_OUT");
  FILE *out = fopen(name != NULL ? name : "block_counts.txt", "w");
  if (out == NULL) return;
  for (const struct block *b = blocks; b != NULL; b = b->next) {
    if (b->count == 0) continue;
    fprintf(out, "%llx %llu ", (unsigned long long)b->address, (unsigned long long)b->count);
    for (size_t k = 0; k < b->size; ++k) fprintf(out, "%02x", b->bytes[k]);
    fputc('\n', out);
  }
  fclose(out);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                                               char **argv) {
  (void)info;
  (void)argc;
  (void)argv;
  qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
  qemu_plugin_register_atexit_cb(id, at_exit, NULL);
  return 0;
}
