// Functions of system DLLs that are not known DLLs, taken from the system
// folder by full path. Internal to the Win32 provider.
#ifndef VELMORA_PLATFORM_WIN32_SYSTEM_LIBRARY_H_
#define VELMORA_PLATFORM_WIN32_SYSTEM_LIBRARY_H_

#include <windows.h>

#include <cstddef>
#include <cwchar>

namespace velmora::win32 {

// The function `name` exported by `module`, as a `Function*`; null when the
// module or the function is missing.
template <typename Function>
Function* FindFunction(::HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through void(*)(), the one function type every other converts from
  // without a warning.
  return reinterpret_cast<Function*>(
      reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// A system DLL that Microsoft does not document as a known DLL on every
// Windows version, taken from the system folder by its full path: a bare name
// would have the loader look in the program's own folder first, where anyone
// who can write there could plant a DLL of the same name. Loading with the
// altered search path makes the DLL's own dependencies come from the system
// folder too. Each use loads and frees the DLL again, so the provider holds
// no module.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const UINT folder = ::GetSystemDirectoryW(path, MAX_PATH);
    const std::size_t name_length = std::wcslen(name);
    // 0 is failure; a result this large means the folder did not fit.
    if (folder == 0 || folder + 1 + name_length >= MAX_PATH) return;
    path[folder] = L'\\';
    std::wmemcpy(path + folder + 1, name, name_length + 1);
    module_ = ::LoadLibraryExW(path, /*hFile=*/nullptr,
                               LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  ~SystemLibrary() {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }

  // The exported function `name`, or null when the DLL or the function is
  // missing. Valid while this object lives.
  template <typename Function>
  Function* Find(const char* name) const {
    return FindFunction<Function>(module_, name);
  }

 private:
  ::HMODULE module_ = nullptr;
};

}  // namespace velmora::win32

#endif  // VELMORA_PLATFORM_WIN32_SYSTEM_LIBRARY_H_
