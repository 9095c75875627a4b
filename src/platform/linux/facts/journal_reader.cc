#include "platform/linux/facts/journal_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/journal_schema.h"
#include "platform/linux/sd_bus_library.h"
#include "platform/message_ids.h"

namespace velmora::journal {
namespace {

// The sd-journal functions that read, from the libsystemd that velmora's
// journal writer also uses.
struct SdJournalReader {
  decltype(&sd_journal_open) open;
  decltype(&sd_journal_close) close;
  decltype(&sd_journal_add_match) add_match;
  decltype(&sd_journal_add_disjunction) add_disjunction;
  decltype(&sd_journal_seek_realtime_usec) seek_realtime_usec;
  decltype(&sd_journal_next) next;
  decltype(&sd_journal_get_realtime_usec) get_realtime_usec;
  decltype(&sd_journal_get_data) get_data;
  decltype(&sd_journal_restart_data) restart_data;
  decltype(&sd_journal_enumerate_data) enumerate_data;
  decltype(&sd_journal_get_cutoff_realtime_usec) get_cutoff_realtime_usec;
};

// The same, loaded (once) on first use; null when the library or one of
// them is missing.
const SdJournalReader* LoadSdJournalReader() {
  static const SdJournalReader* const loaded = []() -> const SdJournalReader* {
    void* library = sdbus::Libsystemd();
    if (library == nullptr) return nullptr;
    static SdJournalReader j;
    auto resolve = [library](auto& function, const char* name) {
      return sdbus::Resolve(library, function, name);
    };
    if (!resolve(j.open, "sd_journal_open") ||
        !resolve(j.close, "sd_journal_close") ||
        !resolve(j.add_match, "sd_journal_add_match") ||
        !resolve(j.add_disjunction, "sd_journal_add_disjunction") ||
        !resolve(j.seek_realtime_usec, "sd_journal_seek_realtime_usec") ||
        !resolve(j.next, "sd_journal_next") ||
        !resolve(j.get_realtime_usec, "sd_journal_get_realtime_usec") ||
        !resolve(j.get_data, "sd_journal_get_data") ||
        !resolve(j.restart_data, "sd_journal_restart_data") ||
        !resolve(j.enumerate_data, "sd_journal_enumerate_data") ||
        !resolve(j.get_cutoff_realtime_usec,
                 "sd_journal_get_cutoff_realtime_usec")) {
      return nullptr;
    }
    return &j;
  }();
  return loaded;
}

// Whether the system journal's files exist, and whether this user may
// read one of them (journald makes them readable to root and to the groups
// systemd-journal and adm, through their ACL).
struct SystemJournal {
  bool exists = false;
  bool readable = false;
};

// The 32 hex digits of /etc/machine-id; empty when it cannot be read.
// (Not through <fstream>: velmora-idle links these facts too, and the
// stream machinery would add hundreds of kilobytes to it.)
std::string MachineId() {
  const int fd = ::open("/etc/machine-id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[33] = {};
  const ssize_t got = ::read(fd, text, 32);
  ::close(fd);
  return got == 32 ? std::string(text, 32) : std::string();
}

SystemJournal FindSystemJournal() {
  const std::string machine = MachineId();
  SystemJournal found;
  for (const char* folder : {"/var/log/journal/", "/run/log/journal/"}) {
    const std::string file = folder + machine + "/system.journal";
    if (::access(file.c_str(), F_OK) != 0) continue;
    found.exists = true;
    if (::access(file.c_str(), R_OK) == 0) found.readable = true;
  }
  return found;
}

// Owns an sd_journal handle.
class Journal {
 public:
  explicit Journal(const SdJournalReader& sd) : sd_(sd) {}
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal() {
    if (j_) sd_.close(j_);
  }
  sd_journal** out() { return &j_; }
  sd_journal* get() const { return j_; }

 private:
  const SdJournalReader& sd_;
  sd_journal* j_ = nullptr;
};

std::string Problem(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(-error);
}

int AddMatches(const SdJournalReader& sd, sd_journal* j,
               const std::string& unit) {
  bool first = true;
  for (const auto& group : JournalMatches(unit)) {
    if (!first) {
      if (const int r = sd.add_disjunction(j); r < 0) return r;
    }
    first = false;
    for (const std::string& match : group) {
      if (const int r = sd.add_match(j, match.data(), match.size()); r < 0)
        return r;
    }
  }
  return 0;
}

RecordEntry ReadEntry(const SdJournalReader& sd, sd_journal* j,
                      std::uint64_t usec) {
  RecordEntry entry;
  entry.usec = usec;
  sd.restart_data(j);
  const void* data = nullptr;
  std::size_t size = 0;
  while (sd.enumerate_data(j, &data, &size) > 0) {
    const std::string_view field(static_cast<const char*>(data), size);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) continue;
    std::string& value = entry.fields[std::string(field.substr(0, equals))];
    if (!value.empty()) value += '\n';
    value += field.substr(equals + 1);
  }
  const auto boot = entry.fields.find("_BOOT_ID");
  if (boot != entry.fields.end()) entry.boot = boot->second;
  return entry;
}

}  // namespace

std::vector<std::vector<std::string>> JournalMatches(const std::string& unit) {
  using journal_schema::Field;
  using journal_schema::kMessageId;
  using namespace message_ids;
  return {{Field(kMessageId, kRun)},
          {Field(kMessageId, kGate)},
          {Field(kMessageId, kSleepStart)},
          {Field(kMessageId, kSleepStop)},
          // The service manager's own entry: no other program's words.
          {Field(kMessageId, kUnitStarting), Field(journal_schema::kUnit, unit),
           "_PID=1"}};
}

SystemRecords ReadJournal(const RecordQuery& query) {
  SystemRecords records;
  const SystemJournal system = FindSystemJournal();
  if (system.exists && !system.readable) {
    records.access = RecordAccess::kDenied;
    return records;
  }
  const SdJournalReader* sd = LoadSdJournalReader();
  if (sd == nullptr) {
    records.access = RecordAccess::kMissing;
    records.problem = "libsystemd.so.0 could not be loaded";
    return records;
  }
  if (!system.exists) {
    records.access = RecordAccess::kMissing;
    records.problem =
        "no system journal in /var/log/journal or "
        "/run/log/journal";
    return records;
  }
  Journal journal(*sd);
  if (const int r = sd->open(journal.out(), SD_JOURNAL_LOCAL_ONLY); r < 0) {
    records.access = RecordAccess::kFailed;
    records.problem = Problem("opening the journal", r);
    return records;
  }
  sd_journal* j = journal.get();
  std::uint64_t oldest = 0, newest = 0;
  if (sd->get_cutoff_realtime_usec(j, &oldest, &newest) >= 0) {
    records.oldest_usec = oldest;
  }
  int r = AddMatches(*sd, j, query.unit);
  if (r >= 0) r = sd->seek_realtime_usec(j, query.since);
  while (r >= 0 && (r = sd->next(j)) > 0) {
    std::uint64_t usec = 0;
    if ((r = sd->get_realtime_usec(j, &usec)) < 0) break;
    if (usec > query.until) break;
    if (usec >= query.since) records.entries.push_back(ReadEntry(*sd, j, usec));
  }
  if (r < 0) {
    records.access = RecordAccess::kFailed;
    records.problem = Problem("reading the journal", r);
  }
  return records;
}

}  // namespace velmora::journal
