#include "config/config_text.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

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

TEST_F(ReadConfigTextTest, MissingFileOrEmptyPath) {
  EXPECT_EQ(Read(), u"");
  EXPECT_EQ(ReadConfigText(platform_, u""), u"");
  EXPECT_EQ(platform_.create_file_calls.size(),
            1u);  // the empty path is not opened
  EXPECT_TRUE(platform_.AllHandlesClosed());
}

}  // namespace
}  // namespace velmora
