// The operating-system services Velmora uses, under their Windows names.
//
// Platform is an abstract interface so that it can be mocked out for tests:
// the Win32 provider calls the real Windows functions, the Linux provider maps
// each one onto its nearest equivalent, and FakePlatform serves hand-filled
// data and records what it was asked. The logic never reaches the operating
// system any other way.
//
// These are our own declarations. They follow the Windows signatures closely
// enough that the Win32 provider is a one-line forward per method, but they
// use only standard types so that nothing outside the Win32 provider needs a
// Windows header.
//
// Only what Velmora's own run calls is here, so that velmora and Velmora.exe
// are built on nothing else. What the companion and the idle gate learn
// besides (sessions, locks, units, power capabilities, privilege, program
// files, the system's records) is the other interface, SystemFacts
// (system_facts.h), which each system implements in a library of its own.
#ifndef VELMORA_PLATFORM_PLATFORM_H_
#define VELMORA_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>

namespace velmora {

using DWORD = std::uint32_t;
using BOOL = int;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG_PTR = std::uintptr_t;

// An opaque kernel object reference. Providers choose the values; the logic
// only compares them with the two failure values below.
using Handle = std::uintptr_t;
inline constexpr Handle kNullHandle = 0;
inline constexpr Handle kInvalidHandleValue = ~Handle{0};  // all bits set

inline constexpr DWORD kMaxPath = 260;

// CreateFileW
inline constexpr DWORD kGenericRead = 0x80000000;
inline constexpr DWORD kOpenExisting = 3;
inline constexpr DWORD kFileAttributeNormal = 0x80;
// GetFileSize
inline constexpr DWORD kInvalidFileSize = 0xFFFFFFFF;
// MultiByteToWideChar
inline constexpr UINT kCpAcp = 0;
inline constexpr UINT kCpUtf8 = 65001;
// CreateToolhelp32Snapshot
inline constexpr DWORD kTh32csSnapProcess = 0x00000002;
// OpenProcess
inline constexpr DWORD kProcessQueryLimitedInformation = 0x1000;
// GetLastError
inline constexpr DWORD kErrorUnknown = 0;  // the provider cannot tell
inline constexpr DWORD kErrorFileNotFound = 2;
inline constexpr DWORD kErrorPathNotFound = 3;
inline constexpr DWORD kErrorAccessDenied = 5;
inline constexpr DWORD kErrorSharingViolation = 32;
inline constexpr DWORD kErrorLockViolation = 33;
// GetFileAttributesW
inline constexpr DWORD kInvalidFileAttributes = 0xFFFFFFFF;
inline constexpr DWORD kFileAttributeDirectory = 0x10;
// The process record filled by Process32FirstW/Process32NextW. Its layout is
// the system's (556 bytes in a 32-bit process, 568 in a 64-bit one) so that
// the Win32 provider can hand it to the system unchanged.
struct ProcessEntry32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  char16_t szExeFile[kMaxPath];
};
static_assert(sizeof(void*) != 4 || sizeof(ProcessEntry32W) == 556);
static_assert(sizeof(void*) != 8 || sizeof(ProcessEntry32W) == 568);

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // --- Module, files and text (kernel32, shlwapi) ---

  // Writes the full path of the running executable into `filename` (capacity
  // `size` units, NUL-terminated when it fits). `module` is always
  // kNullHandle: the executable itself. Returns the number of units written
  // without the NUL; 0 on failure. A path that does not fit is truncated.
  virtual DWORD GetModuleFileNameW(Handle module, char16_t* filename,
                                   DWORD size) = 0;

  // Removes the last component of the NUL-terminated `path` in place, with
  // the separator before it. Returns nonzero when something was removed.
  virtual BOOL PathRemoveFileSpecW(char16_t* path) = 0;

  // Appends `more` to the NUL-terminated `path` (a kMaxPath-unit buffer)
  // behind exactly one separator. Returns zero, leaving `path` unchanged,
  // when the result would not fit.
  virtual BOOL PathAppendW(char16_t* path, const char16_t* more) = 0;

  // Opens an existing file. Velmora passes kGenericRead, share mode 0 (no
  // sharing), no security attributes, kOpenExisting, kFileAttributeNormal
  // and no template. Returns a handle to be closed with CloseHandle, or
  // kInvalidHandleValue (some providers: kNullHandle) on failure, including
  // a missing file, a directory, refused access, or a file another process
  // holds open.
  virtual Handle CreateFileW(const char16_t* file_name, DWORD desired_access,
                             DWORD share_mode, void* security_attributes,
                             DWORD creation_disposition,
                             DWORD flags_and_attributes,
                             Handle template_file) = 0;

  // The size in bytes of the open file `file`. On failure, and for a size
  // that does not fit in 32 bits, returns kInvalidFileSize, which lies above
  // every size Velmora accepts.
  virtual DWORD GetFileSize(Handle file) = 0;

  // Reads up to `bytes_to_read` bytes into `buffer` in one synchronous call
  // and stores the count read in `*bytes_read`. `overlapped` is always null.
  // Returns nonzero on success, zero on failure.
  virtual BOOL ReadFile(Handle file, void* buffer, DWORD bytes_to_read,
                        DWORD* bytes_read, void* overlapped) = 0;

  // Releases a handle obtained from CreateFileW, CreateToolhelp32Snapshot or
  // OpenProcess. Returns nonzero on success.
  virtual BOOL CloseHandle(Handle object) = 0;

  // Converts 8-bit text in `code_page` (kCpUtf8, or kCpAcp for the system's
  // ANSI code page) to UTF-16. `flags` is 0: malformed input is replaced,
  // not refused. With `multi_byte_len` -1 the input runs up to and including
  // its first zero byte. With `wide_len` 0 nothing is written and the number
  // of units needed is returned; otherwise the units are written to `wide`.
  // Returns the number of units (including the terminating zero when the
  // input included it); 0 on failure, including a `wide_len` too small.
  virtual int MultiByteToWideChar(UINT code_page, DWORD flags,
                                  const char* multi_byte, int multi_byte_len,
                                  char16_t* wide, int wide_len) = 0;

  // The error code, in Windows numbering, of the last failed call on this
  // thread; meaningful right after a CreateFileW that failed, which is when
  // Velmora asks, to tell a missing configuration from one it cannot read.
  // Providers map their own errors onto kErrorFileNotFound,
  // kErrorPathNotFound, kErrorAccessDenied, kErrorSharingViolation or
  // kErrorLockViolation where they can, and pass any other Windows code
  // through. kErrorUnknown when the provider cannot tell.
  virtual DWORD GetLastError() = 0;

  // The attributes of the file or directory `file_name`: a set of flags of
  // which only kFileAttributeDirectory is relied on. kInvalidFileAttributes
  // when nothing exists there, it cannot be examined, or the provider cannot
  // tell. Needs no access to the file's contents, so a file another process
  // holds open still shows.
  virtual DWORD GetFileAttributesW(const char16_t* file_name) = 0;

  // --- Command line (kernel32, shlwapi) ---

  // The process's NUL-terminated command line: the program's own name, then
  // its arguments. May be null. The text stays valid as long as the provider.
  virtual const char16_t* GetCommandLineW() = 0;

  // The position inside `command_line` where the arguments begin, behind the
  // program's own name (a name in double quotes may hold blanks); the
  // position of the terminating NUL when there are no arguments. May be null.
  virtual const char16_t* PathGetArgsW(const char16_t* command_line) = 0;

  // --- Processes (kernel32) ---

  // A snapshot of every process running now. Velmora passes
  // kTh32csSnapProcess and process identifier 0. Returns a handle to be
  // closed with CloseHandle, or kInvalidHandleValue/kNullHandle on failure.
  virtual Handle CreateToolhelp32Snapshot(DWORD flags, DWORD process_id) = 0;

  // Fill `entry` (whose dwSize the caller has set) with the first, or the
  // next, process of the snapshot. Return nonzero on success, zero when there
  // is none left or the entry cannot be read.
  virtual BOOL Process32FirstW(Handle snapshot, ProcessEntry32W* entry) = 0;
  virtual BOOL Process32NextW(Handle snapshot, ProcessEntry32W* entry) = 0;

  // Opens process `process_id`. Velmora asks for
  // kProcessQueryLimitedInformation only, without inheritance. Returns a
  // handle to be closed with CloseHandle, or kNullHandle when the process
  // cannot be opened (access refused, already ended).
  virtual Handle OpenProcess(DWORD desired_access, BOOL inherit_handle,
                             DWORD process_id) = 0;

  // The capacity, in units with the NUL, of the buffer that Velmora offers
  // QueryFullProcessImageNameW: a process whose path needs more is not seen.
  // kMaxPath, the Windows bound, unless the provider's system gives longer
  // paths (Linux: up to PATH_MAX bytes).
  virtual DWORD ImagePathCapacity() { return kMaxPath; }

  // Writes the full image path of `process` in Win32 form, NUL-terminated,
  // into `exe_name`, whose capacity in units is `*size`, and stores the
  // length written in `*size`. `flags` is 0. Returns nonzero on success; zero
  // on failure, including a path that does not fit with its NUL.
  virtual BOOL QueryFullProcessImageNameW(Handle process, DWORD flags,
                                          char16_t* exe_name, DWORD* size) = 0;

  // Gives up, for the rest of the process, every right this program holds
  // only to read other users' processes, once the snapshot is taken: what
  // runs after it (matching paths that any user names, the power request)
  // must not run with such a right. Returns nonzero when no such right
  // remains, also when none was held; zero when one may still be held.
  virtual BOOL ReleaseProcessAccess() = 0;

  // --- Power (powrprof) ---

  // Asks the system to sleep (`hibernate` 0) or hibernate (`hibernate` 1).
  // Velmora passes `force` 0 and `wakeup_events_disabled` 0. Returns nonzero
  // when the request was accepted.
  virtual BOOL SetSuspendState(BOOL hibernate, BOOL force,
                               BOOL wakeup_events_disabled) = 0;
};

// Owns one handle and closes it through the platform that issued it, so that
// no path through the logic can leave one open.
class ScopedHandle {
 public:
  ScopedHandle(Platform& platform, Handle handle)
      : platform_(platform), handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { Close(); }

  // True when the handle is neither kNullHandle nor kInvalidHandleValue.
  bool valid() const {
    return handle_ != kNullHandle && handle_ != kInvalidHandleValue;
  }
  Handle get() const { return handle_; }

  // Closes the handle now; later calls, and the destructor, do nothing.
  void Close() {
    if (valid()) platform_.CloseHandle(handle_);
    handle_ = kNullHandle;
  }

 private:
  Platform& platform_;
  Handle handle_;
};

}  // namespace velmora

#endif  // VELMORA_PLATFORM_PLATFORM_H_
