#include "setup/task_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/task_definition.h"
#include "platform/text_codec.h"
#include "tests/setup/recording_setup_host.h"

namespace velmora::setup {
namespace {

constexpr char16_t kFolder[] = u"C:\\Program Files (x86)\\Velmora\\";
constexpr char16_t kFolderPath[] = u"C:\\Program Files (x86)\\Velmora";
constexpr char16_t kRun[] = u"01d9a1b2c3d4e5f6-1a2b";

constexpr std::uint32_t kFullControl = 0x1f01ff;
constexpr std::uint32_t kModify = 0x1301bf;
constexpr std::uint32_t kReadExecute = 0x1200a9;

// Program Files as Windows sets it up: only administrators, SYSTEM and
// TrustedInstaller may change anything; users may read.
access::ObjectSecurity Guarded() {
  return {"S-1-5-32-544",
          true,
          {{"S-1-5-18", kFullControl, true, false},
           {"S-1-5-32-544", kFullControl, true, false},
           {"S-1-5-32-545", kReadExecute, true, false},
           {"S-1-3-0", 0x10000000, true, true}}};
}

// Guards the folder, its files and the folders above it.
void GuardAll(RecordingSetupHost& host) {
  for (const char16_t* path :
       {u"C:\\Program Files (x86)\\Velmora\\Velmora.exe",
        u"C:\\Program Files (x86)\\Velmora\\velmora-check.exe",
        u"C:\\Program Files (x86)\\Velmora\\Velmora.ini", kFolderPath,
        u"C:\\Program Files (x86)", u"C:\\"}) {
    host.security[path] = Guarded();
  }
}

std::u16string VelmoraXml(bool hibernate) {
  return task::TaskXml(task::VelmoraTask(
      task::TaskAccount::kSystem, {task::VelmoraAction(kFolder, hibernate)}));
}

// A task found registered: Velmora's own of an older version (the idle
// trigger alone), with or without -h, or one made by hand for another
// program.
RegisteredTask OlderTask(bool hibernate) {
  return {u"<Task>older</Task>",
          true,
          {{u"\"C:\\Program Files (x86)\\Velmora\\Velmora.exe\"",
            hibernate ? u"-h" : u""}}};
}

TaskPlan Plan(Change change, Choice hibernate = Choice::kUnknown,
              Choice task = Choice::kYes,
              Choice last_hibernate = Choice::kUnknown) {
  return {change, kFolder, hibernate, last_hibernate, task, kRun, ""};
}

// Each plan against each state of the task: what is registered after, and
// what is remembered for the next installation.
TEST(TaskSetupTest, EachPlanMeetsTheTaskItFinds) {
  enum class Found { kNone, kOlder, kOlderHibernating, kUntold, kByHand };
  enum class After { kVelmora, kVelmoraHibernating, kAsFound, kNone };
  struct Case {
    const char* what;
    TaskPlan plan;
    Found found;
    After after;
    // Values kept after, "" for none.
    const char16_t* hibernate_value;
    const char16_t* no_task_value;
  };
  const Case cases[] = {
      {"first installation", Plan(Change::kRegister), Found::kNone,
       After::kVelmora, u"0", u"0"},
      {"first installation over a task by hand that hibernates: -h only "
       "when asked",
       Plan(Change::kRegister), Found::kOlderHibernating, After::kVelmora, u"0",
       u"0"},
      {"first installation with HIBERNATE=1 over a task made by hand",
       Plan(Change::kRegister, Choice::kYes), Found::kByHand,
       After::kVelmoraHibernating, u"1", u"0"},
      {"repair: the task is there",
       Plan(Change::kRepair, Choice::kUnknown, Choice::kYes, Choice::kNo),
       Found::kOlderHibernating, After::kAsFound, u"", u""},
      {"repair with HIBERNATE=0 given: the task changed",
       Plan(Change::kRepair, Choice::kNo, Choice::kYes, Choice::kYes),
       Found::kOlderHibernating, After::kVelmora, u"0", u"0"},
      {"repair: the task was deleted, -h remembered",
       Plan(Change::kRepair, Choice::kUnknown, Choice::kYes, Choice::kYes),
       Found::kNone, After::kVelmoraHibernating, u"1", u"0"},
      {"upgrade keeps -h from the task", Plan(Change::kUpgrade),
       Found::kOlderHibernating, After::kVelmoraHibernating, u"1", u"0"},
      {"upgrade of a task without -h", Plan(Change::kUpgrade), Found::kOlder,
       After::kVelmora, u"0", u"0"},
      {"upgrade with HIBERNATE=0", Plan(Change::kUpgrade, Choice::kNo),
       Found::kOlderHibernating, After::kVelmora, u"0", u"0"},
      {"upgrade keeps -h set by hand since, over what was remembered",
       Plan(Change::kUpgrade, Choice::kUnknown, Choice::kYes, Choice::kNo),
       Found::kOlderHibernating, After::kVelmoraHibernating, u"1", u"0"},
      {"upgrade of a task whose actions are not told: as remembered",
       Plan(Change::kUpgrade, Choice::kUnknown, Choice::kYes, Choice::kYes),
       Found::kUntold, After::kVelmoraHibernating, u"1", u"0"},
      {"upgrade, the task deleted, a task remembered",
       Plan(Change::kUpgrade, Choice::kUnknown, Choice::kYes, Choice::kYes),
       Found::kNone, After::kVelmoraHibernating, u"1", u"0"},
      {"upgrade, no task, nothing remembered",
       Plan(Change::kUpgrade, Choice::kUnknown, Choice::kUnknown), Found::kNone,
       After::kNone, u"", u"1"},
      {"NOTASK=1 leaves a task made by hand",
       Plan(Change::kNoTask, Choice::kUnknown, Choice::kNo), Found::kByHand,
       After::kAsFound, u"", u"1"},
      {"a newer version removes this one", Plan(Change::kLeave), Found::kOlder,
       After::kAsFound, u"", u""},
      {"uninstallation", Plan(Change::kDelete), Found::kOlder, After::kNone,
       u"", u""},
      {"uninstallation, the task already gone", Plan(Change::kDelete),
       Found::kNone, After::kNone, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSetupHost host;
    GuardAll(host);
    RegisteredTask found;
    if (c.found == Found::kByHand) {
      found = {u"<Task>by hand</Task>", false, {{u"C:\\Tools\\x.exe", u""}}};
    } else if (c.found == Found::kUntold) {
      found = OlderTask(false);
      found.actions.clear();
    } else if (c.found != Found::kNone) {
      found = OlderTask(c.found == Found::kOlderHibernating);
    }
    if (c.found != Found::kNone) host.tasks[u"Velmora"] = found;
    if (c.plan.change == Change::kDelete) {
      host.values[u"Hibernate"] = u"1";
      host.values[u"NoTask"] = u"0";
    }

    EXPECT_TRUE(ApplyTaskPlan(c.plan, host)) << host.LogText();

    const auto task = host.tasks.find(u"Velmora");
    switch (c.after) {
      case After::kVelmora:
      case After::kVelmoraHibernating:
        ASSERT_NE(task, host.tasks.end());
        EXPECT_EQ(task->second.xml,
                  VelmoraXml(c.after == After::kVelmoraHibernating));
        EXPECT_TRUE(task->second.system_account);
        break;
      case After::kAsFound:
        ASSERT_NE(task, host.tasks.end());
        EXPECT_EQ(task->second.xml, found.xml);
        break;
      case After::kNone:
        EXPECT_EQ(task, host.tasks.end());
        break;
    }
    const auto value = [&](const char16_t* name) {
      const auto it = host.values.find(name);
      return it == host.values.end() ? std::u16string() : it->second;
    };
    EXPECT_EQ(value(u"Hibernate"), c.hibernate_value);
    EXPECT_EQ(value(u"NoTask"), c.no_task_value);
    // A change saves the task as it was, for a rollback, until the commit.
    const bool changed = c.after == After::kVelmora ||
                         c.after == After::kVelmoraHibernating ||
                         (c.after == After::kNone && c.found != Found::kNone);
    EXPECT_EQ(host.values.count(u"TaskBeforeSetup"), changed ? 1u : 0u);
    EXPECT_TRUE(host.errors.empty());
  }
}

// The log says what was registered, with the folder really used.
TEST(TaskSetupTest, TheLogSaysWhatWasRegistered) {
  RecordingSetupHost host;
  GuardAll(host);
  ASSERT_TRUE(ApplyTaskPlan(Plan(Change::kRegister, Choice::kYes), host));
  EXPECT_NE(host.LogText().find(
                "Velmora: registered the task \\Velmora: \"C:\\Program Files "
                "(x86)\\Velmora\\Velmora.exe\" -h as SYSTEM when the computer "
                "goes idle, and every 10 minutes while it stays idle"),
            std::string::npos)
      << host.LogText();
}

// Every failure fails the installation with the Task Scheduler's own words
// in the log, and changes nothing the rollback could not put back.
TEST(TaskSetupTest, FailuresFailTheInstallationWithTheirReason) {
  struct Case {
    const char* failing;
    const char* in_log;
  };
  const Case cases[] = {
      {"RegisterTask",
       "the Task Scheduler refused the task \\Velmora: The task XML is "
       "malformed (0x8004131A)"},
      {"ReadTask", "could not read the task \\Velmora: read refused"},
      {"WriteValue", "could not save the task as it is for a rollback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    RecordingSetupHost host;
    GuardAll(host);
    host.tasks[u"Velmora"] = OlderTask(false);
    host.failing.insert(c.failing);
    EXPECT_FALSE(ApplyTaskPlan(Plan(Change::kUpgrade), host));
    EXPECT_NE(host.LogText().find(c.in_log), std::string::npos)
        << host.LogText();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.tasks[u"Velmora"].xml, u"<Task>older</Task>");
    EXPECT_EQ(host.values.count(u"Hibernate"), 0u);
  }
}

// An uninstallation goes on when the task cannot be deleted, and says how
// to delete it.
TEST(TaskSetupTest, UninstallationGoesOnWithoutTheTask) {
  RecordingSetupHost host;
  GuardAll(host);
  host.tasks[u"Velmora"] = OlderTask(false);
  host.failing.insert("DeleteTask");
  EXPECT_TRUE(ApplyTaskPlan(Plan(Change::kDelete), host));
  EXPECT_NE(host.LogText().find("Access denied; delete it with: schtasks "
                                "/Delete /TN Velmora /F"),
            std::string::npos)
      << host.LogText();
}

// A folder that someone other than administrators and SYSTEM could change
// is refused before anything changes, whatever the plan, with who and how.
TEST(TaskSetupTest, AnUnsafeFolderIsRefused) {
  struct Case {
    const char* what;
    const char16_t* path;  // the object changed from SafeHost's
    access::ObjectSecurity security;
    bool missing;
    const char* in_log;
  };
  const Case cases[] = {
      {"users may write to the folder",
       kFolderPath,
       {"S-1-5-32-544", true, {{"S-1-5-32-545", kModify, true, false}}},
       false,
       "C:\\Program Files (x86)\\Velmora: Users (S-1-5-32-545) may write to "
       "it"},
      {"Velmora.ini writable by anyone signed in",
       u"C:\\Program Files (x86)\\Velmora\\Velmora.ini",
       {"S-1-5-32-544", true, {{"S-1-5-11", 0x116, true, false}}},
       false,
       "Velmora.ini: Authenticated Users (S-1-5-11) may write to it"},
      {"a folder above that users may rename",
       u"C:\\Program Files (x86)",
       {"S-1-5-32-544", true, {{"S-1-5-11", kModify, true, false}}},
       false,
       "C:\\Program Files (x86): Authenticated Users (S-1-5-11) may rename or "
       "delete it"},
      {"the folder owned by a user",
       kFolderPath,
       {"S-1-5-21-1-2-3-1001", true, Guarded().entries},
       false,
       "C:\\Program Files (x86)\\Velmora: S-1-5-21-1-2-3-1001 owns it"},
      {"the folder without an access list",
       kFolderPath,
       {"S-1-5-32-544", false, {}},
       false,
       "Everyone (S-1-1-0) may do anything with it"},
      {"the folder missing",
       kFolderPath,
       {},
       true,
       "C:\\Program Files (x86)\\Velmora: it is not there"},
  };
  for (const Change change : {Change::kRegister, Change::kRepair,
                              Change::kUpgrade, Change::kNoTask}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(static_cast<int>(change));
      RecordingSetupHost host;
      GuardAll(host);
      if (c.missing) {
        host.security.erase(c.path);
      } else {
        host.security[c.path] = c.security;
      }
      EXPECT_FALSE(ApplyTaskPlan(Plan(change), host));
      EXPECT_NE(host.LogText().find(c.in_log), std::string::npos)
          << host.LogText();
      ASSERT_EQ(host.errors.size(), 1u);
      EXPECT_NE(host.errors[0].find("Velmora cannot be installed in "
                                    "C:\\Program Files (x86)\\Velmora"),
                std::string::npos);
      EXPECT_TRUE(host.changes.empty());
    }
  }
}

TEST(TaskSetupTest, UnreadableSecurityIsRefused) {
  RecordingSetupHost host;
  GuardAll(host);
  host.failing.insert("ReadSecurity");
  EXPECT_FALSE(ApplyTaskPlan(Plan(Change::kRegister), host));
  EXPECT_NE(host.LogText().find("who may change it could not be read (Access "
                                "is denied (0x00000005))"),
            std::string::npos)
      << host.LogText();
  EXPECT_TRUE(host.tasks.empty());
}

// What the folder may well hold on a machine and still be safe: a file
// missing (the task's files are checked when they are there), an entry for
// what a folder above will hold, the account the installation runs as.
TEST(TaskSetupTest, AGuardedFolderIsAccepted) {
  RecordingSetupHost host;
  GuardAll(host);
  host.security.erase(u"C:\\Program Files (x86)\\Velmora\\velmora-check.exe");
  host.security[u"C:\\"] = {
      "S-1-5-80-956008885-3418522649-1831038044-"
      "1853292631-2271478464",
      true,
      {{"S-1-5-32-544", kFullControl, true, false},
       {"S-1-5-11", kModify, true, true},
       {"S-1-5-11", 0x4, true, false}}};
  host.running_account = "S-1-5-21-0-0-0-1000";
  host.security[kFolderPath] = {
      "S-1-5-21-0-0-0-1000",
      true,
      {{"S-1-5-21-0-0-0-1000", kFullControl, true, false},
       {"S-1-1-0", kReadExecute, true, false}}};
  EXPECT_TRUE(ApplyTaskPlan(Plan(Change::kRegister), host)) << host.LogText();
  EXPECT_NE(host.LogText().find("only administrators and SYSTEM can change "
                                "C:\\Program Files (x86)\\Velmora, its files "
                                "and the folders above it"),
            std::string::npos);
}

// The rollback puts back what the run changed, and only its own run's.
TEST(TaskSetupTest, RollbackPutsTheTaskBack) {
  struct Case {
    const char* what;
    TaskPlan plan;
    bool found;
  };
  const Case cases[] = {
      {"upgrade over an older task", Plan(Change::kUpgrade), true},
      {"first installation", Plan(Change::kRegister), false},
      {"uninstallation", Plan(Change::kDelete), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSetupHost host;
    GuardAll(host);
    if (c.found) host.tasks[u"Velmora"] = OlderTask(false);
    ASSERT_TRUE(ApplyTaskPlan(c.plan, host));

    RestoreTask(u"another run", host);
    EXPECT_EQ(host.values.count(u"TaskBeforeSetup"), 1u);

    RestoreTask(kRun, host);
    if (c.found) {
      ASSERT_EQ(host.tasks.count(u"Velmora"), 1u);
      EXPECT_EQ(host.tasks[u"Velmora"].xml, u"<Task>older</Task>");
      EXPECT_TRUE(host.tasks[u"Velmora"].system_account);
    } else {
      EXPECT_EQ(host.tasks.count(u"Velmora"), 0u);
    }
    EXPECT_EQ(host.values.count(u"TaskBeforeSetup"), 0u);
  }
}

TEST(TaskSetupTest, CommitForgetsOnlyItsOwnCopy) {
  RecordingSetupHost host;
  GuardAll(host);
  ASSERT_TRUE(ApplyTaskPlan(Plan(Change::kRegister), host));
  ForgetSavedTask(u"another run", host);
  EXPECT_EQ(host.values.count(u"TaskBeforeSetup"), 1u);
  ForgetSavedTask(kRun, host);
  EXPECT_EQ(host.values.count(u"TaskBeforeSetup"), 0u);
  // Nothing saved: the rollback changes nothing.
  RestoreTask(kRun, host);
  EXPECT_EQ(host.tasks[u"Velmora"].xml, VelmoraXml(false));
}

}  // namespace
}  // namespace velmora::setup
