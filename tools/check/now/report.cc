#include "tools/check/now/report.h"

namespace velmora::check {

bool PathWasRead(ProcessOutcome outcome) {
  return outcome == ProcessOutcome::kAdded ||
         outcome == ProcessOutcome::kDuplicate;
}

UnreadKind UnreadKindOf(const ProcessFact& process) {
  if (!process.details) return UnreadKind::kOther;
  switch (process.details->access) {
    case ImageAccess::kNoImage:
      return UnreadKind::kKernelThread;
    case ImageAccess::kHidden:
      return UnreadKind::kHidden;
    case ImageAccess::kEnded:
      return UnreadKind::kEnded;
    default:
      return UnreadKind::kOther;
  }
}

}  // namespace velmora::check
