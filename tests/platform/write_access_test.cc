#include "platform/write_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace velmora::access {
namespace {

constexpr char kWineUser[] = "S-1-5-21-0-0-0-1000";
constexpr std::uint32_t kFullControl = 0x1f01ff;
constexpr std::uint32_t kModify = 0x1301bf;
constexpr std::uint32_t kReadExecute = 0x1200a9;

// Each entry, owner and list alone, in each role: whether it lets someone
// other than the trusted accounts change what the task runs, and how.
TEST(WriteAccessTest, UntrustedWritersByRole) {
  struct Case {
    const char* what;
    ObjectSecurity object;
    Role role;
    std::vector<std::string> found;  // "account: how"
  };
  const Case cases[] = {
      {"administrators and SYSTEM only",
       {"S-1-5-32-544",
        true,
        {{"S-1-5-18", kFullControl, true, false},
         {"S-1-5-32-544", kFullControl, true, false},
         {"S-1-5-32-545", kReadExecute, true, false}}},
       Role::kContent,
       {}},
      {"users may modify",
       {"S-1-5-32-544", true, {{"S-1-5-32-545", kModify, true, false}}},
       Role::kContent,
       {"Users (S-1-5-32-545): may write to it"}},
      {"anyone signed in may add files",
       {"S-1-5-32-544", true, {{"S-1-5-11", 0x2, true, false}}},
       Role::kContent,
       {"Authenticated Users (S-1-5-11): may write to it"}},
      {"everyone may delete",
       {"S-1-5-32-544", true, {{"S-1-1-0", 0x10000, true, false}}},
       Role::kContent,
       {"Everyone (S-1-1-0): may delete or replace it"}},
      {"a user may change the list",
       {"S-1-5-32-544", true, {{"S-1-5-21-1-2-3-1001", 0x40000, true, false}}},
       Role::kContent,
       {"S-1-5-21-1-2-3-1001: may change who can use it"}},
      {"generic write for what the folder will hold",
       {"S-1-5-32-544", true, {{"S-1-5-32-545", 0x40000000, true, true}}},
       Role::kContent,
       {"Users (S-1-5-32-545): may write to it"}},
      {"denied, not allowed",
       {"S-1-5-32-544", true, {{"S-1-5-32-545", kModify, false, false}}},
       Role::kContent,
       {}},
      {"owned by a user",
       {"S-1-5-21-1-2-3-1001", true, {}},
       Role::kContent,
       {"S-1-5-21-1-2-3-1001: owns it, so may change who can use it"}},
      {"no access list",
       {"S-1-5-32-544", false, {}},
       Role::kContent,
       {"Everyone (S-1-1-0): may do anything with it (it has no access "
        "list)"}},
      {"CREATOR OWNER's full control, for what is created there",
       {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
        true,
        {{"S-1-3-0", 0x10000000, true, true}}},
       Role::kContent,
       {}},
      {"the account the check runs as (under Wine, its user)",
       {kWineUser, true, {{kWineUser, kFullControl, true, false}}},
       Role::kContent,
       {}},
      {"above: users may add folders to it, not rename it",
       {"S-1-5-32-544", true, {{"S-1-5-11", 0x4 | kReadExecute, true, false}}},
       Role::kAncestor,
       {}},
      {"above: users' modify right includes renaming it",
       {"S-1-5-32-544", true, {{"S-1-5-11", kModify, true, false}}},
       Role::kAncestor,
       {"Authenticated Users (S-1-5-11): may rename or delete it"}},
      {"above: users may delete what it holds",
       {"S-1-5-32-544", true, {{"S-1-5-32-545", 0x40, true, false}}},
       Role::kAncestor,
       {"Users (S-1-5-32-545): may rename or delete what it holds"}},
      {"above: an entry only for what it will hold",
       {"S-1-5-32-544", true, {{"S-1-5-11", kModify, true, true}}},
       Role::kAncestor,
       {}},
      {"one finding per account and way",
       {"S-1-5-32-544",
        true,
        {{"S-1-5-32-545", kModify, true, false},
         {"S-1-5-32-545", 0x2, true, true}}},
       Role::kContent,
       {"Users (S-1-5-32-545): may write to it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> found;
    for (const Finding& f :
         UntrustedWriters(u"C:\\X", c.object, c.role, kWineUser)) {
      EXPECT_EQ(f.path, u"C:\\X");
      found.push_back(f.account + ": " + f.how);
    }
    EXPECT_EQ(found, c.found);
  }
}

TEST(WriteAccessTest, TrustedAccounts) {
  for (const char* sid :
       {"S-1-5-18", "S-1-5-32-544", "S-1-3-0",
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"}) {
    SCOPED_TRACE(sid);
    EXPECT_TRUE(IsTrusted(sid, ""));
  }
  for (const char* sid : {"S-1-5-32-545", "S-1-5-11", "S-1-1-0", "S-1-5-4",
                          "S-1-5-21-1-2-3-500", ""}) {
    SCOPED_TRACE(sid);
    EXPECT_FALSE(IsTrusted(sid, ""));
  }
  EXPECT_TRUE(IsTrusted(kWineUser, kWineUser));
}

TEST(WriteAccessTest, FoldersAboveClimbToTheRoot) {
  struct Case {
    std::u16string folder;
    std::vector<std::u16string> above;
  };
  const Case cases[] = {
      {u"C:\\Program Files (x86)\\Velmora\\",
       {u"C:\\Program Files (x86)", u"C:\\"}},
      {u"C:\\Program Files (x86)\\Velmora",
       {u"C:\\Program Files (x86)", u"C:\\"}},
      {u"D:\\Apps\\Tools\\Velmora\\\\",
       {u"D:\\Apps\\Tools", u"D:\\Apps", u"D:\\"}},
      {u"C:\\Velmora", {u"C:\\"}},
      {u"C:\\", {}},
      {u"\\\\server\\share\\Apps\\Velmora",
       {u"\\\\server\\share\\Apps", u"\\\\server\\share\\"}},
      {u"\\\\server\\share\\Velmora\\", {u"\\\\server\\share\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.folder));
    EXPECT_EQ(FoldersAbove(c.folder), c.above);
  }
}

}  // namespace
}  // namespace velmora::access
