#include "setup/task_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_codec.h"

namespace velmora::setup {
namespace {

constexpr char16_t kFolder[] = u"C:\\Program Files (x86)\\Velmora\\";

// Each kind of installation, with and without the options and what the
// last installation remembered.
TEST(TaskPlanTest, EachInstallationHasItsPlan) {
  constexpr Choice kYes = Choice::kYes, kNo = Choice::kNo,
                   kUnknown = Choice::kUnknown;
  struct Case {
    const char* what;
    SetupProperties properties;
    Change change;
    Choice hibernate;
    Choice last_hibernate;
    Choice task;
  };
  const Case cases[] = {
      {"first installation",
       {.install_dir = kFolder},
       Change::kRegister,
       kUnknown,
       kUnknown,
       kYes},
      {"first installation, HIBERNATE=1",
       {.install_dir = kFolder, .hibernate = u"1"},
       Change::kRegister,
       kYes,
       kUnknown,
       kYes},
      {"first installation, HIBERNATE=0",
       {.install_dir = kFolder, .hibernate = u"0"},
       Change::kRegister,
       kNo,
       kUnknown,
       kYes},
      {"first installation, NOTASK=1",
       {.install_dir = kFolder, .no_task = u"1"},
       Change::kNoTask,
       kUnknown,
       kUnknown,
       kNo},
      {"first installation, NOTASK=0",
       {.install_dir = kFolder, .no_task = u"0"},
       Change::kRegister,
       kUnknown,
       kUnknown,
       kYes},
      {"repair",
       {.install_dir = kFolder,
        .last_hibernate = u"1",
        .last_no_task = u"0",
        .installed = u"1"},
       Change::kRepair,
       kUnknown,
       kYes,
       kYes},
      {"repair of an installation made with NOTASK=1",
       {.install_dir = kFolder, .last_no_task = u"1", .installed = u"1"},
       Change::kNoTask,
       kUnknown,
       kUnknown,
       kNo},
      {"repair asked for a task, over NOTASK=1 remembered",
       {.install_dir = kFolder,
        .no_task = u"0",
        .last_no_task = u"1",
        .installed = u"1"},
       Change::kRepair,
       kUnknown,
       kUnknown,
       kYes},
      {"repair with nothing remembered",
       {.install_dir = kFolder, .installed = u"1"},
       Change::kRepair,
       kUnknown,
       kUnknown,
       kYes},
      {"upgrade",
       {.install_dir = kFolder,
        .last_hibernate = u"0",
        .last_no_task = u"0",
        .upgrading = u"{OLD}"},
       Change::kUpgrade,
       kUnknown,
       kNo,
       kYes},
      {"upgrade with HIBERNATE=1",
       {.install_dir = kFolder,
        .hibernate = u"1",
        .last_hibernate = u"0",
        .last_no_task = u"0",
        .upgrading = u"{OLD}"},
       Change::kUpgrade,
       kYes,
       kNo,
       kYes},
      {"upgrade from a version that remembered nothing",
       {.install_dir = kFolder, .upgrading = u"{OLD}"},
       Change::kUpgrade,
       kUnknown,
       kUnknown,
       kUnknown},
      {"upgrade of an installation made with NOTASK=1",
       {.install_dir = kFolder, .last_no_task = u"1", .upgrading = u"{OLD}"},
       Change::kNoTask,
       kUnknown,
       kUnknown,
       kNo},
      {"uninstallation",
       {.install_dir = kFolder,
        .last_no_task = u"0",
        .installed = u"1",
        .remove = u"ALL"},
       Change::kDelete,
       kUnknown,
       kUnknown,
       kYes},
      {"uninstallation of an installation made with NOTASK=1",
       {.install_dir = kFolder,
        .last_no_task = u"1",
        .installed = u"1",
        .remove = u"ALL"},
       Change::kDelete,
       kUnknown,
       kUnknown,
       kNo},
      {"removed by a newer version",
       {.install_dir = kFolder,
        .installed = u"1",
        .remove = u"ALL",
        .removed_by = u"{NEW}"},
       Change::kLeave,
       kUnknown,
       kUnknown,
       kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TaskPlan plan = PlanTask(c.properties, u"run-1");
    EXPECT_EQ(plan.change, c.change);
    EXPECT_EQ(plan.hibernate, c.hibernate);
    EXPECT_EQ(plan.last_hibernate, c.last_hibernate);
    EXPECT_EQ(plan.task, c.task);
    EXPECT_EQ(plan.folder, kFolder);
    EXPECT_EQ(plan.run, u"run-1");
    EXPECT_FALSE(plan.reason.empty());
  }
}

TEST(TaskPlanTest, ChoiceTakesTheCommandLineThenWhatWasRemembered) {
  EXPECT_EQ(ChoiceOf(u"1", u""), Choice::kYes);
  EXPECT_EQ(ChoiceOf(u"0", u"1"), Choice::kNo);
  EXPECT_EQ(ChoiceOf(u"yes", u""), Choice::kNo);  // only "1" says yes
  EXPECT_EQ(ChoiceOf(u"", u"1"), Choice::kYes);
  EXPECT_EQ(ChoiceOf(u"", u"0"), Choice::kNo);
  EXPECT_EQ(ChoiceOf(u"", u""), Choice::kUnknown);
}

// The plan reaches the deferred action whole, whatever the folder holds.
TEST(TaskPlanTest, EncodedPlanReadsBack) {
  const std::u16string folders[] = {kFolder, u"D:\\a;b=c;folder=d\\",
                                    u"C:\\\u00c9t\u00e9 & co\\", u""};
  for (const std::u16string& folder : folders) {
    SCOPED_TRACE(EncodeUtf8(folder));
    for (const Change change :
         {Change::kLeave, Change::kNoTask, Change::kRegister, Change::kRepair,
          Change::kUpgrade, Change::kDelete}) {
      TaskPlan plan;
      plan.change = change;
      plan.folder = folder;
      plan.hibernate = Choice::kYes;
      plan.last_hibernate = Choice::kNo;
      plan.task = Choice::kUnknown;
      plan.run = u"01d9a1b2c3d4e5f6-1a2b";
      EXPECT_EQ(DecodePlan(EncodePlan(plan)), plan);
    }
  }
}

TEST(TaskPlanTest, OtherTextIsNoPlan) {
  const std::u16string texts[] = {
      u"",
      u"change=register",
      u"change=register;hibernate=yes;last_hibernate=no;task=yes;run=r;",
      u"change=sometimes;hibernate=yes;last_hibernate=no;task=yes;run=r;"
      u"folder=C:\\",
      u"change=register;hibernate=maybe;last_hibernate=no;task=yes;run=r;"
      u"folder=C:\\",
      u"change=register;hibernate=yes;last_hibernate=2;task=yes;run=r;"
      u"folder=C:\\",
      u"change=register;hibernate=yes;last_hibernate=no;task=2;run=r;"
      u"folder=C:\\",
      u"hibernate=yes;change=register;last_hibernate=no;task=yes;run=r;"
      u"folder=C:\\",
      u"change=register;hibernate=yes;task=yes;run=r;folder=C:\\",
      u"change=register;hibernate=yes;last_hibernate=no;task=yes;"
      u"folder=C:\\",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(EncodeUtf8(text));
    EXPECT_FALSE(DecodePlan(text).has_value());
  }
}

}  // namespace
}  // namespace velmora::setup
