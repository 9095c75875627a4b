// Tests of the Win32 provider against the real system services (run under
// Wine in the 64-bit build). They check what our seam adds to the system:
// handle and text conversions, the process record's layout, and GetFileSize
// folding sizes of 4 GiB or more into kInvalidFileSize.
#include "platform/win32/win32_platform.h"

#include <gtest/gtest.h>
#include <process.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class Win32PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmora_win32_platform_test_" + std::to_string(_getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Creates a file of `size` bytes that starts with `head`; the rest is
  // left to the file system (sparse where it can be).
  WideString MakeFile(const std::string& name, const std::string& head,
                      std::uintmax_t size) {
    const fs::path path = dir_ / name;
    {
      std::ofstream out(path, std::ios::binary);
      out << head;
    }
    fs::resize_file(path, size);
    return path.u16string();
  }

  std::unique_ptr<Platform> platform_ = NewWin32Platform();
  fs::path dir_;
};

TEST_F(Win32PlatformTest, MissingFileGivesInvalidHandleValue) {
  const WideString missing = (dir_ / "missing.ini").u16string();
  const Handle handle = platform_->CreateFileW(
      missing.c_str(), kGenericRead, /*share_mode=*/0,
      /*security_attributes=*/nullptr, kOpenExisting, kFileAttributeNormal,
      /*template_file=*/kNullHandle);
  // All bits set, exactly as the logic compares it.
  EXPECT_EQ(handle, kInvalidHandleValue);
}

TEST_F(Win32PlatformTest, FileOpenedWithoutSharingCannotBeOpenedAgain) {
  const WideString path = MakeFile("held.ini", "[filters]\r\n", 11);
  auto open = [&] {
    return platform_->CreateFileW(path.c_str(), kGenericRead,
                                  /*share_mode=*/0, nullptr, kOpenExisting,
                                  kFileAttributeNormal, kNullHandle);
  };
  ScopedHandle first(*platform_, open());
  ASSERT_TRUE(first.valid());
  ScopedHandle second(*platform_, open());
  EXPECT_EQ(second.get(), kInvalidHandleValue);
  first.Close();

  ScopedHandle again(*platform_, open());
  EXPECT_TRUE(again.valid());
}

TEST_F(Win32PlatformTest, GetFileSizeReportsSizesThatFitAndRefusesOthers) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    DWORD expected;
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"four bytes", 4, 4},
      {"largest configuration", 16'777'215, 16'777'215},
      // The low 32 bits alone would say 15 bytes: readable, and wrong.
      {"4 GiB and 15 bytes", (std::uintmax_t{1} << 32) + 15, kInvalidFileSize},
      {"exactly 4 GiB", std::uintmax_t{1} << 32, kInvalidFileSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WideString path = MakeFile("size.ini", "[filters]\r\n*\r\n", c.size);
    {
      ScopedHandle file(
          *platform_, platform_->CreateFileW(
                          path.c_str(), kGenericRead, 0, nullptr, kOpenExisting,
                          kFileAttributeNormal, kNullHandle));
      ASSERT_TRUE(file.valid());
      EXPECT_EQ(platform_->GetFileSize(file.get()), c.expected);
    }
    fs::remove(fs::path(path));
  }
}

TEST_F(Win32PlatformTest, GetFileSizeOfABadHandleIsInvalidFileSize) {
  EXPECT_EQ(platform_->GetFileSize(kInvalidHandleValue), kInvalidFileSize);
}

TEST_F(Win32PlatformTest, ReadFileFillsTheBufferAndTheCount) {
  const std::string content = "[filters]\r\nplayer.exe\r\n";
  const WideString path = MakeFile("read.ini", content, content.size());
  ScopedHandle file(
      *platform_,
      platform_->CreateFileW(path.c_str(), kGenericRead, 0, nullptr,
                             kOpenExisting, kFileAttributeNormal, kNullHandle));
  ASSERT_TRUE(file.valid());
  std::string buffer(content.size() + 2, '\0');
  DWORD read = 12345;
  EXPECT_NE(platform_->ReadFile(file.get(), buffer.data(),
                                static_cast<DWORD>(content.size()), &read,
                                /*overlapped=*/nullptr),
            0);
  EXPECT_EQ(read, content.size());
  EXPECT_EQ(buffer, content + std::string(2, '\0'));
}

TEST_F(Win32PlatformTest, MultiByteToWideCharConvertsUtf8InTwoCalls) {
  struct Case {
    const char* name;
    std::string input;
    WideString expected;
  };
  const Case cases[] = {
      {"ASCII", "player.exe", u"player.exe"},
      {"two-byte sequence", "caf\xC3\xA9", u"caf\u00E9"},
      {"outside the BMP", "\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int needed = platform_->MultiByteToWideChar(
        kCpUtf8, /*flags=*/0, c.input.c_str(), /*multi_byte_len=*/-1,
        /*wide=*/nullptr, /*wide_len=*/0);
    ASSERT_EQ(needed, static_cast<int>(c.expected.size()) + 1);
    std::vector<char16_t> out(static_cast<std::size_t>(needed), u'x');
    EXPECT_EQ(platform_->MultiByteToWideChar(kCpUtf8, 0, c.input.c_str(), -1,
                                             out.data(), needed),
              needed);
    EXPECT_EQ(WideString(out.data()), c.expected);
  }
}

TEST_F(Win32PlatformTest, ConfigurationPathIsBesideTheExecutable) {
  WideString buffer(kMaxPath, u'\0');
  const DWORD length =
      platform_->GetModuleFileNameW(kNullHandle, buffer.data(), kMaxPath);
  ASSERT_GT(length, 0u);
  const WideString exe(buffer.c_str());
  EXPECT_EQ(exe.size(), length);
  EXPECT_TRUE(exe.ends_with(u"\\win32_platform_test.exe") ||
              exe.ends_with(u"\\WIN32_PLATFORM_TEST.EXE"));

  EXPECT_NE(platform_->PathRemoveFileSpecW(buffer.data()), 0);
  EXPECT_NE(platform_->PathAppendW(buffer.data(), u"Velmora.ini"), 0);
  const WideString directory = exe.substr(0, exe.rfind(u'\\'));
  EXPECT_EQ(WideString(buffer.c_str()), directory + u"\\Velmora.ini");
}

TEST_F(Win32PlatformTest, PathGetArgsWSkipsTheProgramName) {
  struct Case {
    const char* name;
    const char16_t* command_line;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"quoted name with a blank", u"\"C:\\My Tools\\Velmora.exe\" -h", u"-h"},
      {"plain name", u"C:\\Tools\\Velmora.exe -hibernate", u"-hibernate"},
      {"no arguments", u"C:\\Tools-h\\Velmora.exe", u""},
      {"quoted name, no arguments", u"\"C:\\a -h\\Velmora.exe\"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char16_t* args = platform_->PathGetArgsW(c.command_line);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(WideString(args), WideString(c.expected));
  }
  const char16_t* own = platform_->GetCommandLineW();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(WideString(own).find(u"win32_platform_test"), WideString::npos);
}

TEST_F(Win32PlatformTest, SnapshotListsThisProcessWithItsImagePath) {
  WideString module(kMaxPath, u'\0');
  platform_->GetModuleFileNameW(kNullHandle, module.data(), kMaxPath);
  module.resize(module.find(u'\0'));

  const Handle snapshot =
      platform_->CreateToolhelp32Snapshot(kTh32csSnapProcess, 0);
  ASSERT_NE(snapshot, kInvalidHandleValue);
  ProcessEntry32W entry{};
  entry.dwSize = sizeof(entry);
  // The system checks dwSize against its own record: a layout of ours that
  // differed would fail here.
  ASSERT_NE(platform_->Process32FirstW(snapshot, &entry), 0);

  const DWORD own_id = static_cast<DWORD>(_getpid());
  bool seen = false;
  do {
    if (entry.th32ProcessID != own_id) continue;
    seen = true;
    EXPECT_TRUE(module.ends_with(WideString(entry.szExeFile)))
        << "record names " << fs::path(WideString(entry.szExeFile)).string();
  } while (platform_->Process32NextW(snapshot, &entry));
  EXPECT_NE(platform_->CloseHandle(snapshot), 0);
  ASSERT_TRUE(seen);

  ScopedHandle process(*platform_,
                       platform_->OpenProcess(kProcessQueryLimitedInformation,
                                              /*inherit_handle=*/0, own_id));
  ASSERT_TRUE(process.valid());
  char16_t image[kMaxPath + 1] = {};
  DWORD size = kMaxPath;
  ASSERT_NE(platform_->QueryFullProcessImageNameW(process.get(), /*flags=*/0,
                                                  image, &size),
            0);
  EXPECT_EQ(WideString(image), module);
  EXPECT_EQ(size, module.size());
}

TEST_F(Win32PlatformTest, ProcessZeroCannotBeOpened) {
  EXPECT_EQ(platform_->OpenProcess(kProcessQueryLimitedInformation, 0, 0),
            kNullHandle);
}

}  // namespace
}  // namespace velmora
