#include "platform/platform_wrapper.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

// A decorator that changes one service and inherits the rest.
class NoSuspend : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  BOOL SetSuspendState(BOOL, BOOL, BOOL) override { return 0; }
};

TEST(PlatformWrapperTest, ForwardsWhatItDoesNotOverride) {
  FakePlatform fake;
  fake.module_path = u"C:\\Velmora\\Velmora.exe";
  fake.command_line = u"Velmora.exe -h";
  fake.files[u"C:\\x.ini"].bytes = "abcd";
  fake.processes.push_back({8, u"C:\\a.exe"});
  NoSuspend wrapper(fake);
  EXPECT_EQ(&wrapper.target(), &fake);

  char16_t module[kMaxPath] = {};
  EXPECT_EQ(wrapper.GetModuleFileNameW(kNullHandle, module, kMaxPath),
            fake.module_path.size());
  EXPECT_EQ(WideString(module), fake.module_path);
  EXPECT_EQ(WideString(wrapper.PathGetArgsW(wrapper.GetCommandLineW())), u"-h");

  const Handle file =
      wrapper.CreateFileW(u"C:\\x.ini", kGenericRead, 0, nullptr, kOpenExisting,
                          kFileAttributeNormal, kNullHandle);
  ASSERT_NE(file, kInvalidHandleValue);
  EXPECT_EQ(wrapper.GetFileSize(file), 4u);
  EXPECT_NE(wrapper.CloseHandle(file), 0);
  ASSERT_EQ(fake.create_file_calls.size(), 1u);
  EXPECT_TRUE(fake.AllHandlesClosed());

  const Handle process = wrapper.OpenProcess(kProcessQueryLimitedInformation,
                                             /*bInheritHandle=*/0, 8);
  char16_t image[kMaxPath] = {};
  DWORD size = kMaxPath;
  EXPECT_NE(wrapper.QueryFullProcessImageNameW(process, 0, image, &size), 0);
  EXPECT_EQ(WideString(image), u"C:\\a.exe");
  wrapper.CloseHandle(process);

  EXPECT_EQ(wrapper.SetSuspendState(/*hibernate=*/1, /*force=*/0,
                                    /*wakeup_events_disabled=*/0),
            0);
  EXPECT_TRUE(fake.suspend_calls.empty());
  EXPECT_TRUE(fake.AllHandlesClosed());
}

}  // namespace
}  // namespace velmora
