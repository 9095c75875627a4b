/* The cost of what a run that asks for sleep adds to one that does not:
   loading libsystemd (and the libraries it needs) and opening the system
   bus, as velmora does before its request. scripts/bench.sh runs it with
   "load" and without an argument, when it only exits; the difference of the
   two is that cost. Plain C and libc, like the floor: nothing else is
   loaded before the library. */
#include <dlfcn.h>
#include <string.h>

typedef int (*OpenSystem)(void** bus);
typedef void* (*FlushCloseUnref)(void* bus);

int main(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "load") != 0) return 0;
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return 1;
  OpenSystem open_system = (OpenSystem)dlsym(library, "sd_bus_open_system");
  FlushCloseUnref unref =
      (FlushCloseUnref)dlsym(library, "sd_bus_flush_close_unref");
  if (open_system == NULL || unref == NULL) return 1;
  void* bus = NULL;
  if (open_system(&bus) >= 0) unref(bus);
  return 0;
}
