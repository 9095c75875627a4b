// Optional hooks into the process scan, for tools that explain a run.
#ifndef VELMORA_SCAN_SCAN_OBSERVER_H_
#define VELMORA_SCAN_SCAN_OBSERVER_H_

#include "platform/platform.h"
#include "platform/types.h"

namespace velmora {

enum class ProcessOutcome {
  kAdded,        // its path joined the set
  kDuplicate,    // its path was already in the set
  kIdZero,       // identifier 0: never opened
  kOpenFailed,   // OpenProcess refused
  kQueryFailed,  // no image path, or one that does not fit
  kEmptyPath,    // the query succeeded with an empty path
};

class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // `path` is empty unless the outcome is kAdded or kDuplicate.
  virtual void OnProcess(DWORD /*process_id*/, ProcessOutcome /*outcome*/,
                         const WideString& /*path*/) {}
};

}  // namespace velmora

#endif  // VELMORA_SCAN_SCAN_OBSERVER_H_
