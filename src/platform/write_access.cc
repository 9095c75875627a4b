#include "platform/write_access.h"

namespace velmora::access {
namespace {

constexpr std::string_view kSystem = "S-1-5-18";
constexpr std::string_view kAdministrators = "S-1-5-32-544";
constexpr std::string_view kTrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr std::string_view kCreatorOwner = "S-1-3-0";

struct Known {
  std::string_view sid;
  std::string_view name;
};
constexpr Known kKnown[] = {
    {"S-1-1-0", "Everyone"},         {"S-1-5-11", "Authenticated Users"},
    {"S-1-5-32-545", "Users"},       {"S-1-5-32-546", "Guests"},
    {"S-1-5-32-547", "Power Users"}, {"S-1-5-4", "INTERACTIVE"},
    {"S-1-5-18", "SYSTEM"},          {"S-1-5-32-544", "Administrators"},
    {"S-1-3-0", "CREATOR OWNER"},    {"S-1-15-2-1", "ALL APPLICATION PACKAGES"},
};

// Rights that change a file or what a folder holds, or its access list.
constexpr std::uint32_t kContentRights =
    kWriteData | kAppendData | kDeleteChild | kDelete | kWriteDac |
    kWriteOwner | kGenericAll | kGenericWrite;
// Rights that rename or delete a folder above, or what it holds, or that
// could grant those.
constexpr std::uint32_t kAncestorRights =
    kDeleteChild | kDelete | kWriteDac | kWriteOwner | kGenericAll;

std::string HowFor(std::uint32_t mask, Role role) {
  if (role == Role::kAncestor) {
    if (mask & (kDelete | kGenericAll)) return "may rename or delete it";
    if (mask & kDeleteChild) return "may rename or delete what it holds";
    return "may change who can use it";
  }
  if (mask & (kWriteData | kAppendData | kGenericWrite | kGenericAll)) {
    return "may write to it";
  }
  if (mask & (kDelete | kDeleteChild)) return "may delete or replace it";
  return "may change who can use it";
}

}  // namespace

bool IsTrusted(std::string_view sid, std::string_view running_account) {
  return sid == kSystem || sid == kAdministrators || sid == kTrustedInstaller ||
         sid == kCreatorOwner ||
         (!running_account.empty() && sid == running_account);
}

std::string AccountName(std::string_view sid) {
  for (const Known& known : kKnown) {
    if (known.sid == sid) {
      return std::string(known.name) + " (" + std::string(sid) + ")";
    }
  }
  return std::string(sid);
}

std::vector<Finding> UntrustedWriters(std::u16string_view path,
                                      const ObjectSecurity& object, Role role,
                                      std::string_view running_account) {
  std::vector<Finding> found;
  const std::u16string where(path);
  if (!IsTrusted(object.owner, running_account)) {
    found.push_back({where, AccountName(object.owner),
                     "owns it, so may change who can use it"});
  }
  if (!object.has_dacl) {
    found.push_back({where, AccountName("S-1-1-0"),
                     "may do anything with it (it has no access list)"});
    return found;
  }
  const std::uint32_t rights =
      role == Role::kContent ? kContentRights : kAncestorRights;
  for (const Entry& entry : object.entries) {
    // An entry for what a folder will hold reaches the folders below it,
    // which are checked themselves; for the installation folder it reaches
    // the files that will be put there, so it counts.
    if (!entry.allow || (role == Role::kAncestor && entry.inherit_only) ||
        (entry.mask & rights) == 0 || IsTrusted(entry.sid, running_account)) {
      continue;
    }
    Finding finding{where, AccountName(entry.sid), HowFor(entry.mask, role)};
    bool seen = false;
    for (const Finding& f : found) seen = seen || f == finding;
    if (!seen) found.push_back(finding);
  }
  return found;
}

std::vector<std::u16string> FoldersAbove(std::u16string_view folder) {
  while (!folder.empty() && folder.back() == u'\\') folder.remove_suffix(1);
  // What cannot be climbed above: "C:\" or "\\server\share\".
  std::u16string root;
  if (folder.size() >= 2 && folder[1] == u':') {
    root = std::u16string(folder.substr(0, 2)) + u"\\";
  } else if (folder.substr(0, 2) == u"\\\\") {
    const std::size_t server_end = folder.find(u'\\', 2);
    const std::size_t share_end = server_end == std::u16string_view::npos
                                      ? server_end
                                      : folder.find(u'\\', server_end + 1);
    if (share_end != std::u16string_view::npos) {
      root = std::u16string(folder.substr(0, share_end)) + u"\\";
    }
  }
  std::vector<std::u16string> above;
  for (std::size_t slash = folder.find_last_of(u'\\');
       slash != std::u16string_view::npos; slash = folder.find_last_of(u'\\')) {
    folder = folder.substr(0, slash);
    if (folder.size() + 1 <= root.size()) {
      above.push_back(root);
      break;
    }
    above.emplace_back(folder);
  }
  return above;
}

}  // namespace velmora::access
