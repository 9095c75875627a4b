#include "platform/linux/facts/linux_facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/facts/journal_reader.h"
#include "platform/linux/facts/logind_facts.h"
#include "platform/linux/facts/process_details.h"
#include "platform/linux/facts/program_file.h"
#include "platform/linux/facts/systemd_client.h"
#include "platform/text_codec.h"

namespace velmora {
namespace {

class LinuxSystemFacts final : public SystemFacts {
 public:
  bool DescribeProcess(DWORD process_id, ProcessDetails* details) override {
    if (process_id == 0 || details == nullptr) return false;
    const std::string path = "/proc/" + std::to_string(process_id);
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *details = ProcessDetails{};
      details->access = ImageAccess::kEnded;
      return true;
    }
    *details = procfs::DescribeProcess(fd);
    ::close(fd);
    return true;
  }

  // Root sees every process, as the service does through CAP_SYS_PTRACE.
  Privilege GetPrivilege() override {
    return ::geteuid() == 0 ? Privilege::kFull : Privilege::kLimited;
  }

  bool GetPowerStatus(PowerStatus* status) override {
    if (status == nullptr) return false;
    *status = logind::QueryPowerStatus();
    return true;
  }

  bool GetIdleStatus(IdleStatus* status) override {
    if (status == nullptr) return false;
    *status = logind::QueryIdleStatus();
    return true;
  }

  bool GetWakeStatus(WakeStatus* status) override {
    if (status == nullptr) return false;
    // The environment may name another record, as the tests do.
    const char* record = std::getenv("VELMORA_WAKE_RECORD");
    *status = systemd::QueryLastWake(
        record != nullptr && *record != '\0' ? record : systemd::kWakeRecord);
    return true;
  }

  bool GetScheduleStatus(const std::string& timer, const std::string& service,
                         ScheduleStatus* status) override {
    if (status == nullptr) return false;
    *status = systemd::QueryScheduleStatus(timer, service);
    return true;
  }

  SystemRecords ReadSystemRecords(const RecordQuery& query) override {
    return journal::ReadJournal(query);
  }

  bool InspectProgram(const char16_t* name, ProgramFile* file) override {
    if (name == nullptr || file == nullptr) return false;
    const char* search_path = std::getenv("PATH");
    *file = program_file::Inspect(EncodeUtf8(name),
                                  search_path ? search_path : "/usr/bin:/bin");
    return true;
  }
};

}  // namespace

std::unique_ptr<SystemFacts> NewLinuxSystemFacts() {
  return std::make_unique<LinuxSystemFacts>();
}

}  // namespace velmora
