#include "scan/process_paths.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// The text a query wrote into `image`: up to the length it reports or to its
// first NUL, whichever comes first, and never past the capacity it was
// offered (one unit less than the buffer), whatever length it claims.
// Either bound alone keeps a longer text left there by an earlier process
// out. Writes the one terminator after it, and nothing else.
std::u16string_view ImageText(std::vector<char16_t>& image, DWORD size) {
  const std::size_t reported = std::min<std::size_t>(size, image.size() - 1);
  image[reported] = u'\0';
  return std::u16string_view(image.data());
}

}  // namespace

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

  // One unit more than the query is offered, so that a terminator always
  // fits after the longest text. The buffer is never cleared: what a
  // process's text is comes from what its own query reports (ImageText).
  const DWORD capacity = platform.ImagePathCapacity();
  std::vector<char16_t> image(std::size_t{capacity} + 1);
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
    DWORD size = capacity;
    if (!platform.QueryFullProcessImageNameW(process.get(), /*dwFlags=*/0,
                                             image.data(), &size)) {
      report(ProcessOutcome::kQueryFailed);
      continue;
    }
    const std::u16string_view text = ImageText(image, size);
    if (text.empty()) {
      report(ProcessOutcome::kEmptyPath);
      continue;
    }
    const auto [path, added] = paths.insert(WideString(text));
    report(added ? ProcessOutcome::kAdded : ProcessOutcome::kDuplicate, *path);
  } while (platform.Process32NextW(snapshot.get(), &entry));

  return true;
}

}  // namespace velmora
