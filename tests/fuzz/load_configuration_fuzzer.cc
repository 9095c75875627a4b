// LoadConfiguration over a FakePlatform whose Velmora.ini holds the input.
#include <cstdint>
#include <string>

#include "app/suspend_guard.h"
#include "config/config_file.h"
#include "fuzz_support.h"
#include "platform/fake/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace velmora;
  FakePlatform platform;
  const WideString path = ConfigFilePath(platform);
  platform.files[path].bytes.assign(reinterpret_cast<const char*>(data), size);

  SuspendGuard guard;
  guard.LoadConfiguration(platform);
  // Every handle opened on the way is closed, and only once.
  FUZZ_CHECK(platform.AllHandlesClosed());
  FUZZ_CHECK(platform.create_file_calls.size() == 1);
  // The fake's command line carries no arguments.
  FUZZ_CHECK(!guard.hibernate);

  // Filters are never empty and never hold a NUL, and a file smaller than
  // the accepted minimum yields none.
  for (const WideString& filter : guard.filters) {
    FUZZ_CHECK(!filter.empty());
    FUZZ_CHECK(filter.find(u'\0') == WideString::npos);
  }
  if (size < kMinConfigBytes) FUZZ_CHECK(guard.filters.empty());

  // Each call starts afresh: loading again gives the same set.
  const FilterSet first = guard.filters;
  guard.filters.insert(u"left over");
  guard.hibernate = true;
  guard.LoadConfiguration(platform);
  FUZZ_CHECK(guard.filters == first);
  FUZZ_CHECK(!guard.hibernate);
  FUZZ_CHECK(platform.AllHandlesClosed());
  return 0;
}
