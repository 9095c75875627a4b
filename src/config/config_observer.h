// Optional hooks into configuration loading, for tools that explain a run.
// Velmora itself passes no observer; with or without one, every result is
// the same.
#ifndef VELMORA_CONFIG_CONFIG_OBSERVER_H_
#define VELMORA_CONFIG_CONFIG_OBSERVER_H_

#include <string_view>

#include "config/config_line.h"
#include "platform/platform.h"
#include "platform/types.h"

namespace velmora {

// The encoding the file's bytes were read in.
enum class ConfigEncoding { kUtf16Le, kUtf8, kUtf16Be, kAnsi };

// How reading the configuration file ended. A file that is not there means
// "no filters"; a file that is there but cannot be read means nothing, and
// must never be taken for one without filters.
enum class ConfigFileState {
  kRead,        // opened and read; the text may still be empty (a file of
                // fewer than 4 bytes or more than the limit, nothing decodes)
  kMissing,     // nothing of that name exists, or no path could be built
  kUnreadable,  // something of that name exists but could not be read
};

// Why a configuration file that exists could not be read.
enum class ConfigFault {
  kNone,
  kHeldOpen,      // another process holds it open without sharing
  kAccessDenied,  // no permission (also a FIFO or device on Linux)
  kDirectory,     // the name is a folder
  kOpenFailed,    // any other failed open; `error` says which
  kReadFailed,    // it was opened, but the read itself failed
};

struct ConfigFileStatus {
  ConfigFileState state = ConfigFileState::kRead;
  ConfigFault fault = ConfigFault::kNone;
  // GetLastError right after a failed open; kErrorUnknown otherwise.
  DWORD error = kErrorUnknown;
  bool operator==(const ConfigFileStatus&) const = default;
};

class ConfigObserver {
 public:
  virtual ~ConfigObserver() = default;

  // Reading the file, in the order these happen; a step that fails is the
  // last one reported before OnText.
  virtual void OnConfigPath(const WideString& /*path*/) {}
  virtual void OnOpen(bool /*opened*/) {}
  virtual void OnSize(DWORD /*size*/, bool /*accepted*/) {}
  virtual void OnRead(bool /*succeeded*/) {}
  // The bytes read, before they are decoded; only after a read that
  // succeeded.
  virtual void OnBytes(std::string_view /*bytes*/) {}
  virtual void OnEncoding(ConfigEncoding /*encoding*/) {}
  // How the reading ended, once per file read, last of the steps above.
  virtual void OnFileStatus(const ConfigFileStatus& /*status*/) {}

  // The decoded text the parser starts from (empty on every failure).
  virtual void OnText(const WideString& /*text*/) {}

  // Every line the parse looks at, in order, up to and including the header
  // that ends the section.
  virtual void OnLine(const ConfigLine& /*line*/) {}

  // The lines behind that header, which the parse itself never reads: only
  // an observer is shown them, as kEmpty, kComment or kAfterSection.
  virtual void OnLineAfterSection(const ConfigLine& /*line*/) {}

  // The same text once the parse is done, handed over: an observer that
  // keeps it for later holds no second copy while the filters are built.
  virtual void OnParsed(WideString /*text*/) {}

  // The command line's arguments and the hibernate choice read from them.
  virtual void OnArguments(const WideString& /*arguments*/,
                           bool /*hibernate*/) {}
};

}  // namespace velmora

#endif  // VELMORA_CONFIG_CONFIG_OBSERVER_H_
