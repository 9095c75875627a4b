// The full image paths of the processes running now.
#ifndef VELMORA_SCAN_PROCESS_PATHS_H_
#define VELMORA_SCAN_PROCESS_PATHS_H_

#include "platform/platform.h"
#include "platform/types.h"
#include "scan/scan_observer.h"

namespace velmora {

// Empties `paths`, then adds the image path of every process in a snapshot
// that can be opened for limited query and whose path fits the capacity the
// platform names (ImagePathCapacity: 260 units with the NUL on Windows, so
// a path of at most 259). True when the
// snapshot was walked to its end; false, with `paths` empty, when no snapshot
// was taken or its first entry could not be read. Every handle it opens is
// closed before it returns.
bool SnapshotProcessPaths(Platform& platform, ProcessPathSet& paths,
                          ScanObserver* observer = nullptr);

}  // namespace velmora

#endif  // VELMORA_SCAN_PROCESS_PATHS_H_
