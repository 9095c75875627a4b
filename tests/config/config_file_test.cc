#include "config/config_file.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

using namespace std::string_literals;

constexpr char16_t kConfigPath[] = u"C:\\Program Files\\Velmora\\Velmora.ini";

// DecodeConfigBytes expects two zero bytes behind the data, as the reader
// provides them.
WideString Decode(FakePlatform& platform, const std::string& bytes) {
  const std::string padded = bytes + "\0\0"s;
  return DecodeConfigBytes(platform,
                           reinterpret_cast<const std::uint8_t*>(padded.data()),
                           static_cast<std::int32_t>(bytes.size()));
}

TEST(ConfigFilePathTest, NamesTheFileBesideTheExecutable) {
  FakePlatform platform;
  EXPECT_EQ(ConfigFilePath(platform), kConfigPath);
  platform.module_path = u"D:\\Velmora.exe";
  EXPECT_EQ(ConfigFilePath(platform), u"D:\\Velmora.ini");
}

TEST(DecodeConfigBytesTest, Table) {
  struct Case {
    const char* name;
    std::string bytes;
    WideString expected;
  };
  const Case cases[] = {
      {"utf-16 le", "\xFF\xFE[\0f\0\xE9\0"s, u"[f\u00E9"},
      {"utf-8", "\xEF\xBB\xBF[f\xC3\xA9"s, u"[f\u00E9"},
      {"utf-16 be", "\xFE\xFF\0[\0f\0\xE9"s, u"[f\u00E9"},
      {"ansi", "[f\xE9"s, u"[f\u00E9"},
      {"utf-8 without signature is read as ansi", "caf\xC3\xA9"s,
       u"caf\u00C3\u00A9"},
      {"utf-16 le without mark stops at the first zero byte", "a\0b\0"s, u"a"},
      {"zero byte ends 8-bit text", "ab\0cd"s, u"ab"},
      {"zero unit ends utf-16 text",
       "\xFF\xFE"
       "a\0\0\0b\0"s,
       u"a"},
      {"utf-32 le mark gives nothing", "\xFF\xFE\0\0a\0\0\0"s, u""},
      {"odd utf-16 le", "\xFF\xFE\x41\0\x42"s, u"AB"},
      {"odd utf-16 be", "\xFE\xFF\0\x41\x42"s, u"A\u4200"},
      {"utf-16 le mark alone is ansi", "\xFF\xFE"s, u"\u00FF\u00FE"},
      {"utf-8 signature alone is ansi", "\xEF\xBB\xBF"s, u"\u00EF\u00BB\u00BF"},
      {"utf-8 signature then nothing", "\xEF\xBB\xBF\0"s, u""},
      {"malformed utf-8 is replaced",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b\xE2\x82"s,
       u"a\uFFFDb\uFFFD"},
      {"second mark stays in the text",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a"s,
       u"\uFEFFa"},
      {"lone surrogate passes through",
       "\xFF\xFE\x00\xD8"
       "a\0"s,
       u"\xD800"
       u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    EXPECT_EQ(Decode(platform, c.bytes), c.expected);
  }
}

TEST(DecodeConfigBytesTest, NothingToDecode) {
  FakePlatform platform;
  const std::uint8_t zeros[4] = {0, 0, 0, 0};
  EXPECT_EQ(DecodeConfigBytes(platform, nullptr, 5), u"");
  EXPECT_EQ(DecodeConfigBytes(platform, zeros, 0), u"");
  EXPECT_EQ(DecodeConfigBytes(platform, zeros, -1), u"");
  EXPECT_EQ(DecodeConfigBytes(platform, zeros, 2), u"");
}

class ReadConfigTextTest : public ::testing::Test {
 protected:
  FakePlatform::File& File() { return platform_.files[kConfigPath]; }
  WideString Read() { return ReadConfigText(platform_, kConfigPath); }

  FakePlatform platform_;
};

TEST_F(ReadConfigTextTest, OpensReadOnlyWithoutSharing) {
  File().bytes = "[filters]";
  EXPECT_EQ(Read(), u"[filters]");
  ASSERT_EQ(platform_.create_file_calls.size(), 1u);
  const FakePlatform::CreateFileCall& call = platform_.create_file_calls[0];
  EXPECT_EQ(call.file_name, kConfigPath);
  EXPECT_EQ(call.desired_access, kGenericRead);
  EXPECT_EQ(call.share_mode, 0u);
  EXPECT_FALSE(call.security_attributes);
  EXPECT_EQ(call.creation_disposition, kOpenExisting);
  EXPECT_EQ(call.flags_and_attributes, kFileAttributeNormal);
  EXPECT_EQ(call.template_file, kNullHandle);
  EXPECT_EQ(platform_.read_sizes, (std::vector<DWORD>{9}));
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

TEST(ReadConfigTextSizeTest, SizeLimitsAndFailures) {
  struct Case {
    const char* name;
    FakePlatform::File file;
    WideString expected;
  };
  const std::string text = "[filters]";
  const Case cases[] = {
      {"three bytes", {"abc", std::nullopt, false, false}, u""},
      {"four bytes", {"abcd", std::nullopt, false, false}, u"abcd"},
      {"largest size", {text, kMaxConfigBytes, false, false}, u"[filters]"},
      {"one byte too large", {text, kMaxConfigBytes + 1, false, false}, u""},
      {"size unknown or 4 GiB and more",
       {text, kInvalidFileSize, false, false},
       u""},
      {"open fails", {text, std::nullopt, true, false}, u""},
      {"read fails", {text, std::nullopt, false, true}, u""},
      {"short read leaves zeros", {"ab", 8, false, false}, u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.files[kConfigPath] = c.file;
    EXPECT_EQ(ReadConfigText(platform, kConfigPath), c.expected);
    EXPECT_TRUE(platform.AllHandlesClosed());
  }
}

// How the reading ends, beside the text: only a file that is not there is
// "missing"; a file that is there and cannot be read says why; a file read
// within the rules, even to no text, is "read". The observer hears the same
// status last.
TEST(ReadConfigFileTest, StateTellsMissingFromUnreadable) {
  using File = FakePlatform::File;
  struct Case {
    const char* name;
    std::optional<File> file;
    ConfigFileStatus status;
    WideString text;
  };
  auto failing = [](DWORD error) {
    File file;
    file.bytes = "[filters]";
    file.open_fails = true;
    file.open_error = error;
    return file;
  };
  File folder;
  folder.directory = true;
  File read_fails;
  read_fails.bytes = "[filters]";
  read_fails.read_fails = true;
  const std::string text = "[filters]";
  using enum ConfigFileState;
  const Case cases[] = {
      {"missing",
       std::nullopt,
       {kMissing, ConfigFault::kNone, kErrorFileNotFound},
       u""},
      {"held open",
       failing(kErrorSharingViolation),
       {kUnreadable, ConfigFault::kHeldOpen, kErrorSharingViolation},
       u""},
      {"locked",
       failing(kErrorLockViolation),
       {kUnreadable, ConfigFault::kHeldOpen, kErrorLockViolation},
       u""},
      {"access denied",
       failing(kErrorAccessDenied),
       {kUnreadable, ConfigFault::kAccessDenied, kErrorAccessDenied},
       u""},
      {"error 1920",
       failing(1920),
       {kUnreadable, ConfigFault::kOpenFailed, 1920},
       u""},
      {"error unknown",
       failing(kErrorUnknown),
       {kUnreadable, ConfigFault::kOpenFailed, kErrorUnknown},
       u""},
      // The open says "not found", yet something of that name is there.
      {"not found but present",
       failing(kErrorFileNotFound),
       {kUnreadable, ConfigFault::kOpenFailed, kErrorFileNotFound},
       u""},
      {"folder",
       folder,
       {kUnreadable, ConfigFault::kDirectory, kErrorAccessDenied},
       u""},
      {"read fails", read_fails, {kUnreadable, ConfigFault::kReadFailed}, u""},
      {"three bytes", File{"abc"}, {}, u""},
      {"too large", File{text, kMaxConfigBytes + 1}, {}, u""},
      {"size unknown", File{text, kInvalidFileSize}, {}, u""},
      {"starts with a zero", File{std::string("\0abc", 4)}, {}, u""},
      {"read", File{text}, {}, u"[filters]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    if (c.file) platform.files[kConfigPath] = *c.file;
    class Recorder : public ConfigObserver {
     public:
      void OnFileStatus(const ConfigFileStatus& s) override {
        statuses.push_back(s);
      }
      std::vector<ConfigFileStatus> statuses;
    } recorder;
    const ConfigText read = ReadConfigFile(platform, kConfigPath, &recorder);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(recorder.statuses, std::vector<ConfigFileStatus>{c.status});
    EXPECT_TRUE(platform.AllHandlesClosed());
  }
  FakePlatform platform;
  EXPECT_EQ(ReadConfigFile(platform, u"").status.state, kMissing);
  EXPECT_TRUE(platform.create_file_calls.empty());
}

// Missing needs both opinions: an error that says "not there" and no
// attributes. A folder is named whatever the error.
TEST(OpenFailureStatusTest, MissingOnlyWhenBothAgree) {
  struct Case {
    DWORD error;
    DWORD attributes;
    ConfigFileState state;
    ConfigFault fault;
  };
  using enum ConfigFileState;
  const Case cases[] = {
      {kErrorFileNotFound, kInvalidFileAttributes, kMissing,
       ConfigFault::kNone},
      {kErrorPathNotFound, kInvalidFileAttributes, kMissing,
       ConfigFault::kNone},
      {kErrorPathNotFound, kFileAttributeNormal, kUnreadable,
       ConfigFault::kOpenFailed},
      {kErrorSharingViolation, kInvalidFileAttributes, kUnreadable,
       ConfigFault::kHeldOpen},
      {kErrorLockViolation, kFileAttributeNormal, kUnreadable,
       ConfigFault::kHeldOpen},
      {kErrorAccessDenied, kInvalidFileAttributes, kUnreadable,
       ConfigFault::kAccessDenied},
      {kErrorAccessDenied, kFileAttributeDirectory | kFileAttributeNormal,
       kUnreadable, ConfigFault::kDirectory},
      {kErrorFileNotFound, kFileAttributeDirectory, kUnreadable,
       ConfigFault::kDirectory},
      {kErrorUnknown, kInvalidFileAttributes, kUnreadable,
       ConfigFault::kOpenFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + ", " + std::to_string(c.attributes));
    const ConfigFileStatus status = OpenFailureStatus(c.error, c.attributes);
    EXPECT_EQ(status.state, c.state);
    EXPECT_EQ(status.fault, c.fault);
    EXPECT_EQ(status.error, c.error);
  }
}

TEST_F(ReadConfigTextTest, MissingFileOrEmptyPath) {
  EXPECT_EQ(Read(), u"");
  EXPECT_EQ(ReadConfigText(platform_, u""), u"");
  EXPECT_EQ(platform_.create_file_calls.size(),
            1u);  // the empty path is not opened
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

TEST(PathBesideExecutableTest, SameFolderAsTheExecutable) {
  FakePlatform platform;
  EXPECT_EQ(PathBesideExecutable(platform, u"velmora-check.exe"),
            u"C:\\Program Files\\Velmora\\velmora-check.exe");
  EXPECT_EQ(PathBesideExecutable(platform, kConfigFileName),
            ConfigFilePath(platform));
}

// Records the reading steps as one line each, in the order they happen.
class StepRecorder : public ConfigObserver {
 public:
  void OnOpen(bool opened) override {
    steps.push_back(opened ? "open" : "open failed");
  }
  void OnSize(DWORD size, bool accepted) override {
    steps.push_back("size " + std::to_string(size) +
                    (accepted ? "" : " refused"));
  }
  void OnRead(bool succeeded) override {
    steps.push_back(succeeded ? "read" : "read failed");
  }
  void OnEncoding(ConfigEncoding encoding) override {
    steps.push_back("encoding " + std::to_string(static_cast<int>(encoding)));
  }
  std::vector<std::string> steps;
};

TEST(ReadConfigTextObserverTest, ReportsEachStepUpToTheOneThatFails) {
  using File = FakePlatform::File;
  struct Case {
    const char* name;
    std::optional<File> file;
    std::vector<std::string> steps;
  };
  File held;
  held.open_fails = true;
  File tiny;
  tiny.bytes = "abc";
  File unreadable;
  unreadable.bytes = "abcd";
  unreadable.read_fails = true;
  File utf8;
  utf8.bytes =
      "\xEF\xBB\xBF"
      "abc";
  File utf16;
  utf16.bytes = std::string(
      "\xFF\xFE"
      "a\0",
      4);
  const Case cases[] = {
      {"missing", std::nullopt, {"open failed"}},
      {"held open", held, {"open failed"}},
      {"too small", tiny, {"open", "size 3 refused"}},
      {"read fails", unreadable, {"open", "size 4", "read failed"}},
      {"utf-8", utf8, {"open", "size 6", "read", "encoding 1"}},
      {"utf-16le", utf16, {"open", "size 4", "read", "encoding 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    if (c.file) platform.files[kConfigPath] = *c.file;
    StepRecorder recorder;
    const WideString with = ReadConfigText(platform, kConfigPath, &recorder);
    EXPECT_EQ(recorder.steps, c.steps);
    // Observing changes nothing.
    EXPECT_EQ(with, ReadConfigText(platform, kConfigPath));
    EXPECT_TRUE(platform.AllHandlesClosed());
  }
}

TEST(ReadConfigTextObserverTest, EmptyPathReportsNothing) {
  FakePlatform platform;
  StepRecorder recorder;
  EXPECT_EQ(ReadConfigText(platform, u"", &recorder), u"");
  EXPECT_TRUE(recorder.steps.empty());
}

// What the companion asks right after a failed open.
TEST(FakePlatformDiagnosticsTest, LastErrorAndAttributesAfterAFailedOpen) {
  FakePlatform platform;
  platform.files[u"C:\\dir"].directory = true;
  platform.files[u"C:\\held.ini"].open_fails = true;
  platform.files[u"C:\\held.ini"].open_error = kErrorSharingViolation;
  struct Case {
    const char16_t* path;
    DWORD error;
    DWORD attributes;
  };
  const Case cases[] = {
      {u"C:\\none.ini", kErrorFileNotFound, kInvalidFileAttributes},
      {u"C:\\dir", kErrorAccessDenied, kFileAttributeDirectory},
      {u"C:\\held.ini", kErrorSharingViolation, kFileAttributeNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + 3));
    EXPECT_EQ(ReadConfigText(platform, c.path), u"");
    EXPECT_EQ(platform.GetLastError(), c.error);
    EXPECT_EQ(platform.GetFileAttributesW(c.path), c.attributes);
  }
}

}  // namespace
}  // namespace velmora
