// The configuration as Velmora reads it: Velmora's own LoadFilterList with
// an observer attached, and why the file gave no text when it did not.
#ifndef VELMORA_TOOLS_CHECK_NOW_CONFIG_FACTS_H_
#define VELMORA_TOOLS_CHECK_NOW_CONFIG_FACTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/config_observer.h"
#include "platform/platform.h"
#include "platform/system_facts.h"
#include "platform/types.h"
#include "tools/check/now/report.h"

namespace velmora::check {

struct ConfigReading {
  ConfigFacts facts;
  FilterSet filters;                    // what Velmora searches with
  std::vector<ConfigLine> lines;        // every line the parse looked at
  std::size_t lines_after_section = 0;  // behind a header that ended it
  bool has_text = false;                // the file decoded to some text
  // The bytes of a file read in the ANSI code page (no byte-order mark).
  std::string ansi_bytes;
};

// Reads the file `given` with --config, or else the one beside Velmora, as
// Velmora does on `platform`, which also tells why an open failed.
ConfigReading ReadConfig(Platform& platform,
                         const std::optional<WideString>& given);

}  // namespace velmora::check

#endif  // VELMORA_TOOLS_CHECK_NOW_CONFIG_FACTS_H_
