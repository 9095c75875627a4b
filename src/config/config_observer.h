// Optional hooks into configuration loading, for tools that explain a run.
// Velmora itself passes no observer; with or without one, every result is
// the same.
#ifndef VELMORA_CONFIG_CONFIG_OBSERVER_H_
#define VELMORA_CONFIG_CONFIG_OBSERVER_H_

#include "config/config_line.h"
#include "platform/platform.h"
#include "platform/types.h"

namespace velmora {

// The encoding the file's bytes were read in.
enum class ConfigEncoding { kUtf16Le, kUtf8, kUtf16Be, kAnsi };

class ConfigObserver {
 public:
  virtual ~ConfigObserver() = default;

  // Reading the file, in the order these happen; a step that fails is the
  // last one reported before OnText.
  virtual void OnConfigPath(const WideString& /*path*/) {}
  virtual void OnOpen(bool /*opened*/) {}
  virtual void OnSize(DWORD /*size*/, bool /*accepted*/) {}
  virtual void OnRead(bool /*succeeded*/) {}
  virtual void OnEncoding(ConfigEncoding /*encoding*/) {}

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
