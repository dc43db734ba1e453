// Visibility of the library's binary interface.
//
// Everything in libvelmora.so is hidden unless marked VELMORA_API; the
// version script next to the sources repeats the list so that nothing pulled
// in from a template or a static helper can leak into the dynamic table.
#ifndef VELMORA_EXPORT_H
#define VELMORA_EXPORT_H

#if defined(VELMORA_BUILDING_LIBRARY) || defined(VELMORA_STATIC_INTERNAL)
#define VELMORA_API __attribute__((visibility("default")))
#else
#define VELMORA_API
#endif

#endif  // VELMORA_EXPORT_H
