#include "platform/task_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace velmora::task {
namespace {

std::string Utf8(const std::u16string& text) { return EncodeUtf8(text); }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

TEST(TaskDefinitionTest, VelmoraActionNamesTheProgramInTheFolderGiven) {
  struct Case {
    std::u16string folder;
    bool hibernate;
    std::u16string command;
    std::u16string arguments;
  };
  const Case cases[] = {
      // As Windows Installer gives INSTALLDIR: with a final backslash.
      {u"C:\\Program Files (x86)\\Velmora\\", false,
       u"\"C:\\Program Files (x86)\\Velmora\\Velmora.exe\"", u""},
      {u"C:\\Program Files\\Velmora", true,
       u"\"C:\\Program Files\\Velmora\\Velmora.exe\"", u"-h"},
      {u"D:\\Apps\\Velmora\\\\", false, u"\"D:\\Apps\\Velmora\\Velmora.exe\"",
       u""},
      {u"%LOCALAPPDATA%\\Programs\\Velmora", false,
       u"\"%LOCALAPPDATA%\\Programs\\Velmora\\Velmora.exe\"", u""},
      {u"C:\\R&D\\\u00c9t\u00e9", false,
       u"\"C:\\R&D\\\u00c9t\u00e9\\Velmora.exe\"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.folder));
    EXPECT_EQ(VelmoraAction(c.folder, c.hibernate),
              (ExecAction{c.command, c.arguments}));
  }
}

// The intended task: what starts it, under which conditions, as whom. The
// cadence and the idle condition are what a task of an older installation
// lacks.
TEST(TaskDefinitionTest, VelmoraTaskRunsAgainWhileIdleOnBatteryAsAsked) {
  const ExecAction run = VelmoraAction(u"C:\\Velmora", false);
  for (const TaskAccount account :
       {TaskAccount::kSystem, TaskAccount::kSignedInUser}) {
    SCOPED_TRACE(static_cast<int>(account));
    const TaskDefinition task = VelmoraTask(account, {run});
    EXPECT_EQ(task.account, account);
    EXPECT_EQ(task.triggers,
              (std::vector<Trigger>{{TriggerKind::kIdle, true, "", "", ""},
                                    {TriggerKind::kTime, true,
                                     "2000-01-01T00:00:00", "PT10M", ""}}));
    EXPECT_TRUE(task.run_only_if_idle);
    EXPECT_TRUE(HasCadence(task.triggers, task.run_only_if_idle));
    EXPECT_FALSE(task.idle.stop_on_idle_end);
    EXPECT_FALSE(task.disallow_start_if_on_batteries);
    EXPECT_FALSE(task.stop_if_going_on_batteries);
    EXPECT_FALSE(task.start_when_available);
    EXPECT_FALSE(task.wake_to_run);
    EXPECT_EQ(task.multiple_instances, "IgnoreNew");
    EXPECT_EQ(task.actions, std::vector<ExecAction>{run});
  }
}

// A step added before Velmora.exe runs first, and both are written.
TEST(TaskDefinitionTest, ActionsRunInTheirOrder) {
  const ExecAction first{u"\"C:\\Velmora\\velmora-check.exe\"", u"--record"};
  const ExecAction second = VelmoraAction(u"C:\\Velmora", true);
  const TaskDefinition task =
      VelmoraTask(TaskAccount::kSystem, {first, second});
  EXPECT_EQ(task.actions, (std::vector<ExecAction>{first, second}));
  const std::string xml = Utf8(TaskXml(task));
  const std::size_t check = xml.find("velmora-check.exe");
  const std::size_t velmora = xml.find("\\Velmora.exe");
  ASSERT_NE(check, std::string::npos);
  ASSERT_NE(velmora, std::string::npos);
  EXPECT_LT(check, velmora);
  EXPECT_EQ(Count(xml, "<Exec>"), 2u);
  EXPECT_EQ(Count(xml, "<Arguments>--record</Arguments>"), 1u);
  EXPECT_EQ(Count(xml, "<Arguments>-h</Arguments>"), 1u);
}

TEST(TaskDefinitionTest, XmlDeclaresUtf16AndEscapesTheFolder) {
  const std::u16string xml = TaskXml(
      VelmoraTask(TaskAccount::kSystem,
                  {VelmoraAction(u"C:\\R&D <x>\\\u00c9t\u00e9", false)}));
  EXPECT_EQ(xml.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n", 0),
            0u);
  EXPECT_NE(xml.find(u"<Command>\"C:\\R&amp;D &lt;x&gt;\\\u00c9t\u00e9"
                     u"\\Velmora.exe\"</Command>"),
            std::u16string::npos);
  // No arguments: no element, rather than an empty one.
  EXPECT_EQ(xml.find(u"<Arguments>"), std::u16string::npos);
}

// Whom the task runs as: SYSTEM with the highest run level, or the account
// that registers it without administrator rights.
TEST(TaskDefinitionTest, XmlNamesTheAccount) {
  const ExecAction run = VelmoraAction(u"C:\\Velmora", false);
  const std::string system =
      Utf8(TaskXml(VelmoraTask(TaskAccount::kSystem, {run})));
  EXPECT_NE(system.find("<UserId>S-1-5-18</UserId>"), std::string::npos);
  EXPECT_NE(system.find("<RunLevel>HighestAvailable</RunLevel>"),
            std::string::npos);
  EXPECT_EQ(system.find("<LogonType>"), std::string::npos);
  const std::string user =
      Utf8(TaskXml(VelmoraTask(TaskAccount::kSignedInUser, {run})));
  EXPECT_EQ(user.find("<UserId>"), std::string::npos);
  EXPECT_NE(user.find("<LogonType>InteractiveToken</LogonType>"),
            std::string::npos);
  EXPECT_NE(user.find("<RunLevel>LeastPrivilege</RunLevel>"),
            std::string::npos);
}

// The repeating trigger as the schema orders a trigger's children.
TEST(TaskDefinitionTest, XmlWritesTheRepetition) {
  const std::string xml = Utf8(TaskXml(VelmoraTask(
      TaskAccount::kSystem, {VelmoraAction(u"C:\\Velmora", false)})));
  EXPECT_NE(
      xml.find("    <TimeTrigger>\r\n"
               "      <Enabled>true</Enabled>\r\n"
               "      <StartBoundary>2000-01-01T00:00:00</StartBoundary>\r\n"
               "      <Repetition>\r\n"
               "        <Interval>PT10M</Interval>\r\n"
               "        <StopAtDurationEnd>false</StopAtDurationEnd>\r\n"
               "      </Repetition>\r\n"
               "    </TimeTrigger>\r\n"),
      std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<RunOnlyIfIdle>true</RunOnlyIfIdle>"), std::string::npos);
}

TEST(TaskDefinitionTest, DurationSecondsReadsTheSchemaForm) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> seconds;
  };
  const Case cases[] = {
      {"PT10M", 600},
      {"PT1H", 3600},
      {"PT20M", 1200},
      {"P1D", 86400},
      {"P31D", 31 * 86400},
      {"P1DT2H3M4S", 86400 + 7200 + 180 + 4},
      {"PT0S", 0},
      {"PT90S", 90},
      {"", std::nullopt},
      {"P", std::nullopt},
      {"PT", std::nullopt},
      {"P1DT", std::nullopt},
      {"T10M", std::nullopt},
      {"PT10", std::nullopt},
      {"PTM", std::nullopt},
      {"PT10M5H", std::nullopt},  // parts out of order
      {"PT1.5M", std::nullopt},
      {"P1W", std::nullopt},
      {"PT10M ", std::nullopt},
      {"-PT10M", std::nullopt},
      {"PT9999999999M", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DurationSeconds(c.text), c.seconds);
  }
}

// What a registered task must hold for the cadence, each way it can lack it.
TEST(TaskDefinitionTest, HasCadenceNeedsTheConditionAndAnEndlessRepetition) {
  const Trigger idle{TriggerKind::kIdle, true, "", "", ""};
  const Trigger ticks{TriggerKind::kTime, true, "2000-01-01T00:00:00", "PT10M",
                      ""};
  struct Case {
    const char* what;
    std::vector<Trigger> triggers;
    bool run_only_if_idle;
    bool has_cadence;
  };
  Trigger disabled = ticks;
  disabled.enabled = false;
  Trigger slower = ticks;
  slower.repetition_interval = "PT15M";
  Trigger faster = ticks;
  faster.repetition_interval = "PT5M";
  Trigger bounded = ticks;
  bounded.repetition_duration = "P1D";
  Trigger unreadable = ticks;
  unreadable.repetition_interval = "every ten minutes";
  Trigger repeating_idle = idle;
  repeating_idle.repetition_interval = "PT10M";
  const Case cases[] = {
      {"this version's task", {idle, ticks}, true, true},
      {"an older installation's: the idle trigger alone", {idle}, true, false},
      {"the idle condition cleared", {idle, ticks}, false, false},
      {"the repeating trigger disabled", {idle, disabled}, true, false},
      {"every 15 minutes", {idle, slower}, true, false},
      {"every 5 minutes", {faster}, true, true},
      {"repeating for one day only", {idle, bounded}, true, false},
      {"an interval that is not a duration", {unreadable}, true, false},
      {"an idle trigger that repeats", {repeating_idle}, true, true},
      {"no triggers", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HasCadence(c.triggers, c.run_only_if_idle), c.has_cadence);
  }
}

}  // namespace
}  // namespace velmora::task
