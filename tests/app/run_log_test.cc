#include "app/run_log.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/message_ids.h"

namespace velmora {
namespace {

ConfigLine LineAt(std::size_t number, const WideString& text) {
  ConfigLine line;
  line.number = number;
  line.text = text;
  return line;
}

TEST(FormatRunLogLineTest, SaysWhyInOneLine) {
  const WideString config = u"/opt/velmora/Velmora.ini";
  struct Case {
    const char* name;
    RunLogRecord record;
    std::string line;
  };
  const Veto vlc{u"/usr/bin/vlc", u"vlc"};
  const Case cases[] = {
      {"veto with its line",
       {.config_path = config,
        .decided = true,
        .filters = 2,
        .paths = 40,
        .veto = vlc,
        .veto_line = LineAt(3, u"vlc")},
       "no request: /usr/bin/vlc matches line 3 of /opt/velmora/Velmora.ini: "
       "vlc"},
      {"veto whose line is gone",
       {.config_path = config,
        .decided = true,
        .filters = 2,
        .paths = 40,
        .veto = vlc},
       "no request: /usr/bin/vlc matches the filter vlc"},
      {"sleep accepted",
       {.config_path = config,
        .decided = true,
        .filters = 2,
        .paths = 40,
        .requested = true,
        .accepted = true},
       "asked for sleep: accepted; 2 filters matched none of 40 programs"},
      {"hibernation refused",
       {.config_path = config,
        .decided = true,
        .filters = 1,
        .paths = 1,
        .requested = true,
        .hibernate = true,
        .answer = "logind HibernateWithFlags: "
                  "org.freedesktop.login1.BlockedByInhibitor"},
       "asked for hibernation: refused (logind HibernateWithFlags: "
       "org.freedesktop.login1.BlockedByInhibitor); 1 filter matched none of "
       "1 program"},
      {"no filters",
       {.config_path = config,
        .decided = true,
        .paths = 7,
        .requested = true,
        .answer = "no system bus"},
       "asked for sleep: refused (no system bus); no filters in "
       "/opt/velmora/Velmora.ini"},
      {"a file name cannot forge a line",
       {.config_path = config,
        .decided = true,
        .filters = 1,
        .paths = 1,
        .veto = Veto{u"/tmp/a\nb\\c\x7F", u"a"},
        .veto_line = LineAt(2, u"a")},
       "no request: /tmp/a\\x0Ab\\x5Cc\\x7F matches line 2 of "
       "/opt/velmora/Velmora.ini: a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatRunLogLine(c.record), c.line);
  }
}

// A run that stopped before deciding says why, and never reads as "no
// filters": the outcome's name, "unreadable configuration", is in the line.
TEST(FormatRunLogLineTest, RunsThatStopBeforeDeciding) {
  struct Case {
    const char* name;
    ConfigFileStatus status;
    std::string line;
  };
  using enum ConfigFileState;
  const Case cases[] = {
      {"access denied",
       {kUnreadable, ConfigFault::kAccessDenied, kErrorAccessDenied},
       "no request: unreadable configuration: /etc/velmora/Velmora.ini "
       "cannot be read: access denied"},
      {"a folder",
       {kUnreadable, ConfigFault::kDirectory, kErrorAccessDenied},
       "no request: unreadable configuration: /etc/velmora/Velmora.ini "
       "cannot be read: it is a folder"},
      {"held open",
       {kUnreadable, ConfigFault::kHeldOpen, 32},
       "no request: unreadable configuration: /etc/velmora/Velmora.ini "
       "cannot be read: another process holds it open"},
      {"read error",
       {kUnreadable, ConfigFault::kReadFailed},
       "no request: unreadable configuration: /etc/velmora/Velmora.ini "
       "cannot be read: reading it failed"},
      {"an error without a name",
       {kUnreadable, ConfigFault::kOpenFailed},
       "no request: unreadable configuration: /etc/velmora/Velmora.ini "
       "cannot be read: it cannot be opened"},
      {"an error with a number",
       {kUnreadable, ConfigFault::kOpenFailed, 1920},
       "no request: unreadable configuration: /etc/velmora/Velmora.ini "
       "cannot be read: it cannot be opened (error 1920)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunLog log;
    log.OnUnreadableConfiguration(c.status);
    log.record().config_path = u"/etc/velmora/Velmora.ini";
    EXPECT_EQ(FormatRunLogLine(log.record()), c.line);
  }
  RunLog kept;
  kept.OnProcessAccessKept(12);
  EXPECT_EQ(FormatRunLogLine(kept.record()),
            "no request: CAP_SYS_PTRACE could not be dropped after the "
            "snapshot of 12 programs, so no filter was tried");
}

TEST(RunLogTest, GathersTheDecisionAndTheRequest) {
  RunLog log;
  log.OnDecision(3, 9, std::nullopt);
  log.OnRequest(/*hibernate=*/true, /*accepted=*/true);
  const RunLogRecord& r = log.record();
  EXPECT_TRUE(r.decided);
  EXPECT_EQ(r.filters, 3u);
  EXPECT_EQ(r.paths, 9u);
  EXPECT_TRUE(r.requested && r.hibernate && r.accepted);
  EXPECT_EQ(FormatRunLogLine(r),
            "asked for hibernation: accepted; 3 filters matched none of 9 "
            "programs");
}

TEST(RunLogFieldsTest, SaysTheSameForPrograms) {
  const WideString config = u"/etc/velmora/Velmora.ini";
  const std::vector<std::string> common = {
      std::string("MESSAGE_ID=") + message_ids::kRun, "PRIORITY=6",
      "SYSLOG_FACILITY=3", "SYSLOG_IDENTIFIER=velmora"};
  struct Case {
    const char* name;
    RunLogRecord record;
    std::vector<std::string> fields;  // beside `common` and MESSAGE=
  };
  const Case cases[] = {
      {"kept awake by a listed program, raw text",
       {.config_path = config,
        .decided = true,
        .filters = 2,
        .paths = 40,
        .veto = Veto{u"/srv/a\nb/backup", u"/srv/*/backup"},
        .veto_line = LineAt(4, u"/srv/*/backup ; nightly")},
       {"VELMORA_OUTCOME=kept-awake", "VELMORA_CONFIG=/etc/velmora/Velmora.ini",
        "VELMORA_FILTERS=2", "VELMORA_PROGRAMS=40",
        "VELMORA_PROGRAM=/srv/a\nb/backup", "VELMORA_FILTER=/srv/*/backup",
        "VELMORA_LINE=4", "VELMORA_LINE_TEXT=/srv/*/backup ; nightly"}},
      {"kept awake, the line gone",
       {.config_path = config,
        .decided = true,
        .filters = 1,
        .paths = 3,
        .veto = Veto{u"/usr/bin/vlc", u"vlc"}},
       {"VELMORA_OUTCOME=kept-awake", "VELMORA_CONFIG=/etc/velmora/Velmora.ini",
        "VELMORA_FILTERS=1", "VELMORA_PROGRAMS=3",
        "VELMORA_PROGRAM=/usr/bin/vlc", "VELMORA_FILTER=vlc"}},
      {"asked and accepted",
       {.config_path = config,
        .decided = true,
        .paths = 7,
        .requested = true,
        .accepted = true},
       {"VELMORA_OUTCOME=accepted", "VELMORA_CONFIG=/etc/velmora/Velmora.ini",
        "VELMORA_FILTERS=0", "VELMORA_PROGRAMS=7", "VELMORA_REQUEST=sleep"}},
      {"asked for hibernation and refused",
       {.config_path = config,
        .decided = true,
        .filters = 1,
        .paths = 7,
        .requested = true,
        .hibernate = true,
        .answer = "logind HibernateWithFlags: org.freedesktop.DBus.Error."
                  "AccessDenied"},
       {"VELMORA_OUTCOME=refused", "VELMORA_CONFIG=/etc/velmora/Velmora.ini",
        "VELMORA_FILTERS=1", "VELMORA_PROGRAMS=7", "VELMORA_REQUEST=hibernate",
        "VELMORA_ANSWER=logind HibernateWithFlags: "
        "org.freedesktop.DBus.Error.AccessDenied"}},
      {"the request reached no one",
       {.config_path = config,
        .decided = true,
        .paths = 7,
        .requested = true,
        .failed = true,
        .answer = "no system bus"},
       {"VELMORA_OUTCOME=failed", "VELMORA_CONFIG=/etc/velmora/Velmora.ini",
        "VELMORA_FILTERS=0", "VELMORA_PROGRAMS=7", "VELMORA_REQUEST=sleep",
        "VELMORA_ANSWER=no system bus"}},
      {"the configuration could not be read",
       {.config_path = config,
        .unreadable_config = ConfigFileStatus{ConfigFileState::kUnreadable,
                                              ConfigFault::kAccessDenied}},
       {"VELMORA_OUTCOME=unreadable-config",
        "VELMORA_CONFIG=/etc/velmora/Velmora.ini"}},
      {"the capability could not be given up",
       {.config_path = config, .paths = 12, .access_kept = true},
       {"VELMORA_OUTCOME=no-request",
        "VELMORA_CONFIG=/etc/velmora/Velmora.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected = common;
    expected.insert(expected.begin() + 1,
                    "MESSAGE=" + FormatRunLogLine(c.record));
    expected.insert(expected.end(), c.fields.begin(), c.fields.end());
    EXPECT_EQ(RunLogFields(c.record), expected);
  }
}

// The run itself tells the log where the configuration is and which of its
// lines vetoed, from the text it decided on: the file is read once.
TEST(RunLogTest, HearsThePathAndTheVetoingLineFromTheRun) {
  const WideString config = u"C:\\Program Files\\Velmora\\Velmora.ini";
  struct Case {
    const char* name;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"a wildcard line, trimmed",
       "; games\r\n[Filters]\r\n  *\\steam\\*  \r\nB.EXE\r\n",
       "no request: C:\\x5Cb.exe matches line 4 of C:\\x5CProgram "
       "Files\\x5CVelmora\\x5CVelmora.ini: B.EXE"},
      {"the first of two lines that store one filter",
       "[filters]\nregexp:b\\.exe\nb.exe\n",
       "no request: C:\\x5Cb.exe matches line 2 of C:\\x5CProgram "
       "Files\\x5CVelmora\\x5CVelmora.ini: regexp:b\\x5C.exe"},
      {"no filters", "[filters]\n",
       "asked for sleep: accepted; no filters in C:\\x5CProgram "
       "Files\\x5CVelmora\\x5CVelmora.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.files[config].bytes = c.text;
    platform.processes.push_back({8, u"C:\\b.exe"});
    RunLog log;
    velmora::Run(platform, VetoSearch::kFilterByFilter, &log);
    EXPECT_EQ(log.record().config_path, config);
    EXPECT_EQ(FormatRunLogLine(log.record()), c.line);
    EXPECT_EQ(platform.create_file_calls.size(), 1u);
  }
}

}  // namespace
}  // namespace velmora
