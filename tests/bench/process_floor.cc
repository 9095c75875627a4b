// The least any implementation must do to learn which programs run: list
// /proc and read the image path of every process. Velmora's whole run is
// compared against this program's. With -c it prints how many paths it read.
#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 1;
  int paths = 0;
  char link[sizeof "/proc//exe" + 256];  // d_name holds up to 255
  char target[4096];
  while (const dirent* entry = readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
    if (readlink(link, target, sizeof target) > 0) ++paths;
  }
  closedir(proc);
  if (argc > 1 && std::strcmp(argv[1], "-c") == 0) std::printf("%d\n", paths);
  return 0;
}
