// Finding, reading and decoding "Velmora.ini".
#ifndef VELMORA_CONFIG_CONFIG_FILE_H_
#define VELMORA_CONFIG_CONFIG_FILE_H_

#include <cstdint>

#include "config/config_observer.h"
#include "platform/platform.h"
#include "platform/types.h"

namespace velmora {

inline constexpr char16_t kConfigFileName[] = u"Velmora.ini";
inline constexpr DWORD kMinConfigBytes = 4;
inline constexpr DWORD kMaxConfigBytes = 16'777'215;  // 2^24 - 1

// The full path of the running executable; empty when it cannot be found.
WideString ExecutablePath(Platform& platform);

// The full path of "Velmora.ini" in the directory of the running executable.
WideString ConfigFilePath(Platform& platform);

// The full path of `name` in the directory of the running executable, built
// in a kMaxPath-unit buffer by GetModuleFileNameW, PathRemoveFileSpecW and
// PathAppendW, whose results are not examined. ConfigFilePath is this with
// kConfigFileName.
WideString PathBesideExecutable(Platform& platform, const char16_t* name);

// The decoded text of the file at `path`; empty when the path is empty, the
// file cannot be opened (missing, a directory, refused, held open by another
// process), its size is outside 4..16,777,215 bytes or unknown, the read
// fails, or nothing decodes. Every handle it opens is closed before it
// returns. `observer`, when given, learns why.
WideString ReadConfigText(Platform& platform, WideString path,
                          ConfigObserver* observer = nullptr);

// Decodes `count` bytes at `bytes`, which must be followed by two zero bytes:
// UTF-16 LE after FF FE, UTF-8 after EF BB BF, UTF-16 BE after FE FF, the
// system's ANSI code page otherwise. The text ends at the first zero unit or
// byte. Empty when `bytes` is null, `count` is not positive, or nothing
// decodes.
WideString DecodeConfigBytes(Platform& platform, const std::uint8_t* bytes,
                             std::int32_t count,
                             ConfigObserver* observer = nullptr);

}  // namespace velmora

#endif  // VELMORA_CONFIG_CONFIG_FILE_H_
