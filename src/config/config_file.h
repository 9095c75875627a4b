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

// The text of a configuration file and how reading it ended.
struct ConfigText {
  WideString text;
  ConfigFileStatus status;
};

// The decoded text of the file at `path`, and its state: kMissing when the
// path is empty or nothing of that name exists; kUnreadable, with the fault,
// when something of that name exists but cannot be opened (a directory,
// refused, held open by another process) or its read fails; kRead
// otherwise, the text then empty when the size is outside 4..16,777,215
// bytes or unknown, or nothing decodes. The open is always read-only without
// sharing. Every handle it opens is closed before it returns. `observer`,
// when given, learns each step and, last, the status (not for an empty
// path).
ConfigText ReadConfigFile(Platform& platform, WideString path,
                          ConfigObserver* observer = nullptr);

// ReadConfigFile's text alone: empty on every failure.
WideString ReadConfigText(Platform& platform, WideString path,
                          ConfigObserver* observer = nullptr);

// What a failed open means, from GetLastError right after it and the
// GetFileAttributesW of the same path. Missing only when both agree that
// nothing is there: the error is kErrorFileNotFound or kErrorPathNotFound
// and no attributes can be read. Anything else, an error the provider cannot
// name included, is a file that exists and cannot be read. Pure.
ConfigFileStatus OpenFailureStatus(DWORD error, DWORD attributes);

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
