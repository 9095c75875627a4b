#include "idle/idle_reasons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::idle {
namespace {

TEST(IdleReasonsTest, SessionsSayWhoAndWhere) {
  struct Case {
    LoginSession session;
    std::string text;
  };
  const Case cases[] = {
      {{.id = "3", .user = "ann", .seat = "seat0", .type = "x11"},
       "session 3 of ann on seat0 (x11)"},
      {{.id = "5",
        .user = "bob",
        .tty = "pts/0",
        .type = "tty",
        .remote_host = "192.0.2.7"},
       "session 5 of bob on pts/0 (tty, from 192.0.2.7)"},
      // A seat names the place before a terminal does.
      {{.id = "c1", .user = "ann", .seat = "seat0", .tty = "tty2"},
       "session c1 of ann on seat0"},
      {{.id = "9", .remote_host = "host"}, "session 9 (from host)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SessionText(c.session), c.text);
  }
}

TEST(IdleReasonsTest, OnlySessionsInUseAndIdleBlockLocksKeepItBusy) {
  IdleStatus status;
  status.sessions = {
      {.id = "1",
       .user = "ann",
       .seat = "seat0",
       .type = "wayland",
       .idle_hint = true},
      {.id = "2", .user = "bob", .tty = "pts/1", .type = "tty"},
  };
  status.locks = {
      {"sleep", "apt", "Upgrading", "block", 0, 10},
      {"idle", "mpv", "Playing", "delay", 1000, 11},  // logind ignores it
      {"sleep:idle", "firefox", "Playing video", "block", 1000, 12},
      {"handle-lid-switch:idle-ish", "x", "y", "block", 0, 13},
  };
  EXPECT_EQ(BusyReasons(status),
            (std::vector<std::string>{
                "session 2 of bob on pts/1 (tty) is in use",
                "\"firefox\" (process 12) holds an idle lock: \"Playing "
                "video\""}));
  EXPECT_TRUE(BusyReasons(IdleStatus{}).empty());
}

}  // namespace
}  // namespace velmora::idle
