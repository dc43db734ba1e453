// A host in miniature: links the installed library and asks its revision,
// which also tells whether the modules installed beside it were bound.
#include <velmora/velmora.h>

#include <cstdio>

int main() {
  uint32_t major = 0, minor = 0;
  const int32_t status = get_revision_velmora(&major, &minor);
  std::printf("revision %u.%u status %d\n", major, minor, status);
  return status == 0 && major == 2896 ? 0 : 1;
}
