// The "-hibernate"/"-h" command-line option.
#ifndef VELMORA_APP_HIBERNATE_OPTION_H_
#define VELMORA_APP_HIBERNATE_OPTION_H_

#include "platform/platform.h"
#include "platform/types.h"

namespace velmora {

// True when the argument text selects hibernation: the first "-hibernate"
// or, when there is none, the first "-h" (letters A to Z in any case) is
// followed by a space or ends the text. Pure; `arguments` is not changed.
bool ParseHibernateOption(const WideString& arguments);

// The arguments portion of the process's command line, from the position
// PathGetArgsW gives up to the NUL; empty when either call gives null. Only
// this portion is searched for the option, so nothing in the program's own
// name or folder can select hibernation.
WideString CommandLineArguments(Platform& platform);

}  // namespace velmora

#endif  // VELMORA_APP_HIBERNATE_OPTION_H_
