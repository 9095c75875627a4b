#include "config/config_file.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace velmora {
namespace {

// The UTF-16 units from `bytes` (which is followed by two zero bytes) up to
// the first zero unit. An odd last byte pairs with the first zero byte behind
// the data, and the scan never reads further than that.
WideString ReadUtf16Units(const std::uint8_t* bytes, std::int32_t count,
                          bool big_endian) {
  const std::size_t units = (static_cast<std::size_t>(count) + 1) / 2;
  WideString text;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint8_t first = bytes[2 * i];
    const std::uint8_t second = bytes[2 * i + 1];
    const char16_t unit = big_endian
                              ? static_cast<char16_t>((first << 8) | second)
                              : static_cast<char16_t>((second << 8) | first);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Converts the zero-terminated 8-bit text at `bytes` in two calls, the first
// to learn the length.
WideString ConvertMultiByte(Platform& platform, UINT code_page,
                            const std::uint8_t* bytes) {
  const char* input = reinterpret_cast<const char*>(bytes);
  const int needed = platform.MultiByteToWideChar(
      code_page, /*dwFlags=*/0, input, /*cbMultiByte=*/-1,
      /*lpWideCharStr=*/nullptr, /*cchWideChar=*/0);
  if (needed <= 1) return {};
  WideString text(static_cast<std::size_t>(needed - 1), u'\0');
  // data() has room for the terminating zero as well, which the converter
  // writes as the last of the `needed` units.
  platform.MultiByteToWideChar(code_page, /*dwFlags=*/0, input,
                               /*cbMultiByte=*/-1, text.data(), needed);
  return text;
}

}  // namespace

WideString ConfigFilePath(Platform& platform) {
  return PathBesideExecutable(platform, kConfigFileName);
}

WideString ExecutablePath(Platform& platform) {
  WideString path(kMaxPath, u'\0');
  platform.GetModuleFileNameW(/*hModule=*/kNullHandle, path.data(), kMaxPath);
  path.resize(std::min(path.find(u'\0'), path.size()));
  return path;
}

WideString PathBesideExecutable(Platform& platform, const char16_t* name) {
  WideString path(kMaxPath, u'\0');
  platform.GetModuleFileNameW(/*hModule=*/kNullHandle, path.data(), kMaxPath);
  platform.PathRemoveFileSpecW(path.data());
  platform.PathAppendW(path.data(), name);
  // Providers terminate what they write, but a buffer left full must not
  // make the cut fail.
  path.resize(std::min(path.find(u'\0'), path.size()));
  return path;
}

ConfigFileStatus OpenFailureStatus(DWORD error, DWORD attributes) {
  const bool exists = attributes != kInvalidFileAttributes;
  if (exists && (attributes & kFileAttributeDirectory) != 0) {
    return {ConfigFileState::kUnreadable, ConfigFault::kDirectory, error};
  }
  const bool not_found =
      error == kErrorFileNotFound || error == kErrorPathNotFound;
  if (not_found && !exists) {
    return {ConfigFileState::kMissing, ConfigFault::kNone, error};
  }
  ConfigFault fault = ConfigFault::kOpenFailed;
  if (error == kErrorSharingViolation || error == kErrorLockViolation) {
    fault = ConfigFault::kHeldOpen;
  } else if (error == kErrorAccessDenied) {
    fault = ConfigFault::kAccessDenied;
  }
  return {ConfigFileState::kUnreadable, fault, error};
}

ConfigText ReadConfigFile(Platform& platform, WideString path,
                          ConfigObserver* observer) {
  ConfigText result;
  if (path.empty()) {
    result.status.state = ConfigFileState::kMissing;
    return result;
  }
  auto finish = [&result, observer](ConfigFileStatus status) {
    result.status = status;
    if (observer) observer->OnFileStatus(status);
  };

  ScopedHandle file(platform,
                    platform.CreateFileW(path.c_str(), kGenericRead,
                                         /*dwShareMode=*/0,
                                         /*lpSecurityAttributes=*/nullptr,
                                         kOpenExisting, kFileAttributeNormal,
                                         /*hTemplateFile=*/kNullHandle));
  if (!file.valid()) {
    // The error first: any later call may overwrite it. The attributes are
    // a second opinion that needs no sharing, so a file held open, or a
    // folder, still shows there.
    const DWORD error = platform.GetLastError();
    const DWORD attributes = platform.GetFileAttributesW(path.c_str());
    if (observer) observer->OnOpen(false);
    finish(OpenFailureStatus(error, attributes));
    return result;
  }
  if (observer) observer->OnOpen(true);

  // A size outside the limits is a rule of the format, not a failure to
  // read: such a file still gives no text, as it always has.
  const DWORD size = platform.GetFileSize(file.get());
  const bool accepted = size >= kMinConfigBytes && size <= kMaxConfigBytes;
  if (observer) observer->OnSize(size, accepted);
  if (!accepted) {
    finish({});
    return result;
  }

  // Two zero bytes behind the data end the text for every encoding, and
  // whatever the read leaves unfilled stays zero.
  auto buffer = std::make_unique<std::uint8_t[]>(std::size_t{size} + 2);
  DWORD bytes_read = 0;
  const BOOL read = platform.ReadFile(file.get(), buffer.get(), size,
                                      &bytes_read, /*lpOverlapped=*/nullptr);
  if (observer) observer->OnRead(read != 0);
  if (!read) {
    finish({ConfigFileState::kUnreadable, ConfigFault::kReadFailed});
    return result;
  }
  file.Close();
  if (observer) {
    observer->OnBytes(
        std::string_view(reinterpret_cast<const char*>(buffer.get()), size));
  }

  result.text = DecodeConfigBytes(platform, buffer.get(),
                                  static_cast<std::int32_t>(size), observer);
  finish({});
  return result;
}

WideString ReadConfigText(Platform& platform, WideString path,
                          ConfigObserver* observer) {
  return ReadConfigFile(platform, std::move(path), observer).text;
}

WideString DecodeConfigBytes(Platform& platform, const std::uint8_t* bytes,
                             std::int32_t count, ConfigObserver* observer) {
  if (bytes == nullptr || count <= 0) return {};
  auto report = [observer](ConfigEncoding encoding) {
    if (observer) observer->OnEncoding(encoding);
  };
  if (count > 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    report(ConfigEncoding::kUtf16Le);
    return ReadUtf16Units(bytes + 2, count - 2, /*big_endian=*/false);
  }
  if (count > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    report(ConfigEncoding::kUtf8);
    return ConvertMultiByte(platform, kCpUtf8, bytes + 3);
  }
  if (count > 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    report(ConfigEncoding::kUtf16Be);
    return ReadUtf16Units(bytes + 2, count - 2, /*big_endian=*/true);
  }
  report(ConfigEncoding::kAnsi);
  return ConvertMultiByte(platform, kCpAcp, bytes);
}

}  // namespace velmora
