#include "scan/process_paths.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora {

bool SnapshotProcessPaths(Platform& platform, ProcessPathSet& paths,
                          ScanObserver* observer) {
  paths.clear();

  ScopedHandle snapshot(platform, platform.CreateToolhelp32Snapshot(
                                      kTh32csSnapProcess, /*th32ProcessID=*/0));
  if (!snapshot.valid()) return false;

  ProcessEntry32W entry;
  std::memset(&entry, 0, sizeof(entry));
  entry.dwSize = sizeof(entry);
  if (!platform.Process32FirstW(snapshot.get(), &entry)) return false;

  // One unit more than the query is offered, so the text always ends in a
  // NUL whatever the query wrote.
  const DWORD capacity = platform.ImagePathCapacity();
  std::vector<char16_t> image(std::size_t{capacity} + 1, u'\0');
  auto report = [observer, &entry](ProcessOutcome outcome,
                                   const WideString& path = {}) {
    if (observer) observer->OnProcess(entry.th32ProcessID, outcome, path);
  };

  do {
    if (entry.th32ProcessID == 0) {
      report(ProcessOutcome::kIdZero);
      continue;
    }
    ScopedHandle process(
        platform,
        platform.OpenProcess(kProcessQueryLimitedInformation,
                             /*bInheritHandle=*/0, entry.th32ProcessID));
    if (!process.valid()) {
      report(ProcessOutcome::kOpenFailed);
      continue;
    }
    std::fill(image.begin(), image.end(), u'\0');
    DWORD size = capacity;
    if (!platform.QueryFullProcessImageNameW(process.get(), /*dwFlags=*/0,
                                             image.data(), &size)) {
      report(ProcessOutcome::kQueryFailed);
      continue;
    }
    if (image[0] == u'\0') {
      report(ProcessOutcome::kEmptyPath);
      continue;
    }
    // The reported length is not trusted; the text ends at its first NUL.
    const auto [path, added] = paths.insert(WideString(image.data()));
    report(added ? ProcessOutcome::kAdded : ProcessOutcome::kDuplicate, *path);
  } while (platform.Process32NextW(snapshot.get(), &entry));

  return true;
}

}  // namespace velmora
