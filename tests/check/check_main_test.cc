#include "tools/check/check_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_formats.h"
#include "platform/text_codec.h"
#include "tests/check/shared/json_reader.h"

namespace velmora::check {
namespace {

using ::testing::HasSubstr;
using velmora::testing::JsonReader;
using velmora::testing::JsonValue;

constexpr char16_t kConfig[] = u"C:\\Velmora\\Velmora.ini";

class CheckMainTest : public ::testing::Test {
 protected:
  CheckMainTest() {
    platform_.module_path = u"C:\\Velmora\\velmora-check.exe";
    program_.name = "velmora-check.exe";
    program_.velmora_name = u"Velmora.exe";
    // Velmora's arguments joined the way the Linux provider builds its
    // command line, from the same arguments in UTF-8.
    program_.velmora_arguments = [this](std::size_t first) {
      std::vector<std::string> utf8;
      for (std::size_t i = first; i < args_.size(); ++i) {
        utf8.push_back(EncodeUtf8(args_[i]));
      }
      std::vector<const char*> argv;
      for (const std::string& arg : utf8) argv.push_back(arg.c_str());
      return linux_formats::JoinArguments(static_cast<int>(argv.size()),
                                          argv.data());
    };
  }

  int Run(std::vector<WideString> args) {
    args_ = std::move(args);
    out_.clear();
    err_.clear();
    const int code =
        CheckMain(platform_, platform_, program_, args_, out_, err_);
    EXPECT_TRUE(platform_.suspend_calls.empty());
    EXPECT_TRUE(platform_.AllHandlesClosed());
    return code;
  }

  FakePlatform platform_;
  CheckProgram program_;
  std::vector<WideString> args_;
  std::string out_, err_;
};

TEST_F(CheckMainTest, ExitCodeFollowsTheDecision) {
  platform_.files[kConfig].bytes = "[filters]\nplayer.exe\n";
  platform_.processes = {{4, u"C:\\Apps\\editor.exe"}};
  EXPECT_EQ(Run({}), kExitRequest);
  EXPECT_THAT(out_, HasSubstr("Decision: SLEEP."));
  EXPECT_EQ(err_, "");

  platform_.processes.push_back({8, u"C:\\Apps\\player.exe"});
  EXPECT_EQ(Run({}), kExitVetoed);
  EXPECT_THAT(out_, HasSubstr("Decision: STAY AWAKE."));

  // --path replaces the running programs, in both directions.
  EXPECT_EQ(Run({u"--path", u"C:\\x.exe"}), kExitRequest);
  platform_.processes.clear();
  EXPECT_EQ(Run({u"--path=C:\\x.exe", u"--path", u"D:\\player.exe"}),
            kExitVetoed);
}

TEST_F(CheckMainTest, UsageErrorsGoToStandardErrorWithCode2) {
  EXPECT_EQ(Run({u"--frobnicate"}), kExitUsage);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_,
            "velmora-check.exe: unknown option '--frobnicate'\n"
            "Try 'velmora-check.exe --help' for more information.\n");
  EXPECT_EQ(Run({u"--config"}), kExitUsage);
  EXPECT_THAT(err_, HasSubstr("--config needs a file name"));
  // Nothing was looked at.
  EXPECT_TRUE(platform_.create_file_calls.empty());
}

TEST_F(CheckMainTest, HelpPrintsUsageAndExitsZero) {
  platform_.files[kConfig].bytes = "[filters]\n*\n";
  EXPECT_EQ(Run({u"--json", u"--help"}), kExitRequest);
  EXPECT_THAT(out_, HasSubstr("Usage: velmora-check.exe"));
  EXPECT_TRUE(platform_.create_file_calls.empty());
}

TEST_F(CheckMainTest, HelpAndVersionLookAtNothing) {
  program_.version = "9.8.7";
  struct Case {
    std::vector<WideString> args;
    std::string out;  // the start of what is printed
  };
  const Case cases[] = {
      {{u"-h"}, "Usage: velmora-check.exe"},
      {{u"--version"}, "velmora-check.exe 9.8.7\n"},
      {{u"--all", u"--version"}, "velmora-check.exe 9.8.7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Run(c.args), kExitRequest);
    EXPECT_EQ(out_.substr(0, c.out.size()), c.out);
    EXPECT_TRUE(platform_.create_file_calls.empty());
    EXPECT_TRUE(platform_.open_process_calls.empty());
  }
  // After "--", -h is Velmora's hibernation: the report is made.
  EXPECT_EQ(Run({u"--json", u"--", u"-h"}), kExitRequest);
  EXPECT_EQ(JsonReader::Parse(out_)["decision"]["hibernate"].boolean, true);
}

TEST_F(CheckMainTest, ArgumentsAfterTheSeparatorAreVelmoras) {
  struct Case {
    std::vector<WideString> args;
    const char* request;
    const char* arguments;
  };
  const Case cases[] = {
      {{u"--json"}, "sleep", ""},
      {{u"--json", u"--"}, "sleep", ""},
      {{u"--json", u"--", u"-h"}, "hibernate", "-h"},
      {{u"--json", u"--", u"--json", u"-HIBERNATE"},
       "hibernate",
       "--json -HIBERNATE"},
      {{u"--json", u"--", u"-hx"}, "sleep", "-hx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(c.args), kExitRequest);
    const JsonValue json = JsonReader::Parse(out_);
    EXPECT_EQ(json["decision"]["request"].string, c.request);
    EXPECT_EQ(json["decision"]["arguments"].string, c.arguments);
  }
}

TEST_F(CheckMainTest, ConfigOptionAndJsonTogether) {
  platform_.files[u"D:\\other.ini"].open_fails = true;
  platform_.files[u"D:\\other.ini"].open_error = kErrorSharingViolation;
  EXPECT_EQ(Run({u"--config", u"D:\\other.ini", u"--json", u"--all"}),
            kExitUnreadableConfig);
  const JsonValue json = JsonReader::Parse(out_);
  EXPECT_EQ(json["config"]["path"].string, "D:\\other.ini");
  EXPECT_TRUE(json["config"]["given"].boolean);
  EXPECT_EQ(json["config"]["problem"].string, "held_open");
  EXPECT_EQ(json["config"]["state"].string, "unreadable");
  EXPECT_EQ(json["config"]["error"].number, 32);
  EXPECT_TRUE(json["decision"]["request"].is_null());
  EXPECT_EQ(json["decision"]["matches"].array.size(), 0u);
}

}  // namespace
}  // namespace velmora::check
