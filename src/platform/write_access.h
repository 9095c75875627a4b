// Who can change what Velmora's SYSTEM task runs: the rule over files' and
// folders' owners and access lists, as Windows holds them. Portable C++: the
// installer's custom action reads the security of the installation folder,
// its files and the folders above it, and refuses the folder when this rule
// finds someone; the unit tests hold the rule on Linux.
#ifndef VELMORA_PLATFORM_WRITE_ACCESS_H_
#define VELMORA_PLATFORM_WRITE_ACCESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::access {

// Access rights, as an access control entry's mask holds them.
inline constexpr std::uint32_t kWriteData = 0x2;   // add a file
inline constexpr std::uint32_t kAppendData = 0x4;  // add a folder
inline constexpr std::uint32_t kDeleteChild = 0x40;
inline constexpr std::uint32_t kDelete = 0x10000;
inline constexpr std::uint32_t kWriteDac = 0x40000;
inline constexpr std::uint32_t kWriteOwner = 0x80000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;

// One access control entry of a discretionary access list.
struct Entry {
  std::string sid;  // "S-1-5-32-545"
  std::uint32_t mask = 0;
  bool allow = true;
  bool inherit_only = false;  // applies to what the folder will hold only
  bool operator==(const Entry&) const = default;
};

// A file's or folder's owner and access list.
struct ObjectSecurity {
  std::string owner;
  bool has_dacl = true;  // false: no list at all, everyone may do anything
  std::vector<Entry> entries;
};

// What an object is to the folder the task runs from.
enum class Role {
  kContent,   // the folder, or a file in it: nobody else may change it
  kAncestor,  // a folder above it: nobody else may rename or delete it
};

// One account that could change what the task runs, and how.
struct Finding {
  std::u16string path;
  std::string account;  // as AccountName writes it
  std::string how;      // "may write to it", ...
  bool operator==(const Finding&) const = default;
};

// True for the accounts that may change what a SYSTEM task runs: SYSTEM,
// the Administrators group, TrustedInstaller, CREATOR OWNER (whose entries
// reach only whoever could already create something there), and
// `running_account`, the account this check runs as, which controls what it
// installs anyway.
bool IsTrusted(std::string_view sid, std::string_view running_account);

// "Users (S-1-5-32-545)" for the well-known groups, the SID otherwise.
std::string AccountName(std::string_view sid);

// Who other than the trusted accounts could change what runs, through
// `object` at `path` in `role`: its owner, a missing access list, or an
// allowing entry with rights that matter for the role. Deny entries only
// take rights away, so they are left out: the rule errs towards refusing.
std::vector<Finding> UntrustedWriters(std::u16string_view path,
                                      const ObjectSecurity& object, Role role,
                                      std::string_view running_account);

// The folders above `folder`, nearest first, up to its drive's root
// ("C:\") or its share ("\\server\share\"); `folder` may end in a
// backslash.
std::vector<std::u16string> FoldersAbove(std::u16string_view folder);

}  // namespace velmora::access

#endif  // VELMORA_PLATFORM_WRITE_ACCESS_H_
