#include "platform/platform_wrapper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace velmora {
namespace {

// One call as a platform received it: the method and its arguments, each as
// a number (pointers by address).
struct Call {
  std::string method;
  std::vector<std::uintptr_t> args;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << call.method << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    out << (i > 0 ? ", " : "") << call.args[i];
  }
  return out << ")";
}

template <typename T>
std::uintptr_t Number(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<std::uintptr_t>(value);
  } else {
    return static_cast<std::uintptr_t>(value);
  }
}

template <typename... Args>
Call MakeCall(std::string method, Args... args) {
  return {std::move(method), {Number(args)...}};
}

// Notes every call with its arguments and answers each service with a value
// of its own, none of them what a default implementation gives.
class RecordingPlatform : public Platform {
 public:
  std::vector<Call> calls;
  static inline const char16_t kCommandLine[] = u"x -h";

  DWORD GetModuleFileNameW(Handle m, char16_t* f, DWORD s) override {
    return Note(DWORD{101}, "GetModuleFileNameW", m, f, s);
  }
  BOOL PathRemoveFileSpecW(char16_t* p) override {
    return Note(BOOL{102}, "PathRemoveFileSpecW", p);
  }
  BOOL PathAppendW(char16_t* p, const char16_t* m) override {
    return Note(BOOL{103}, "PathAppendW", p, m);
  }
  Handle CreateFileW(const char16_t* n, DWORD a, DWORD s, void* sa, DWORD c,
                     DWORD f, Handle t) override {
    return Note(Handle{104}, "CreateFileW", n, a, s, sa, c, f, t);
  }
  DWORD GetFileSize(Handle f) override {
    return Note(DWORD{105}, "GetFileSize", f);
  }
  BOOL ReadFile(Handle f, void* b, DWORD n, DWORD* r, void* o) override {
    return Note(BOOL{106}, "ReadFile", f, b, n, r, o);
  }
  BOOL CloseHandle(Handle h) override {
    return Note(BOOL{107}, "CloseHandle", h);
  }
  int MultiByteToWideChar(UINT cp, DWORD f, const char* m, int ml, char16_t* w,
                          int wl) override {
    return Note(108, "MultiByteToWideChar", cp, f, m, ml, w, wl);
  }
  const char16_t* GetCommandLineW() override {
    return Note<const char16_t*>(kCommandLine, "GetCommandLineW");
  }
  const char16_t* PathGetArgsW(const char16_t* c) override {
    return Note<const char16_t*>(kCommandLine + 2, "PathGetArgsW", c);
  }
  Handle CreateToolhelp32Snapshot(DWORD f, DWORD id) override {
    return Note(Handle{111}, "CreateToolhelp32Snapshot", f, id);
  }
  BOOL Process32FirstW(Handle s, ProcessEntry32W* e) override {
    return Note(BOOL{112}, "Process32FirstW", s, e);
  }
  BOOL Process32NextW(Handle s, ProcessEntry32W* e) override {
    return Note(BOOL{113}, "Process32NextW", s, e);
  }
  Handle OpenProcess(DWORD a, BOOL i, DWORD id) override {
    return Note(Handle{114}, "OpenProcess", a, i, id);
  }
  DWORD ImagePathCapacity() override {
    return Note(DWORD{119}, "ImagePathCapacity");
  }
  BOOL QueryFullProcessImageNameW(Handle p, DWORD f, char16_t* n,
                                  DWORD* s) override {
    return Note(BOOL{115}, "QueryFullProcessImageNameW", p, f, n, s);
  }
  BOOL SetSuspendState(BOOL h, BOOL f, BOOL w) override {
    return Note(BOOL{116}, "SetSuspendState", h, f, w);
  }

 private:
  template <typename R, typename... Args>
  R Note(R result, std::string method, Args... args) {
    calls.push_back(MakeCall(std::move(method), args...));
    return result;
  }
};

// Each forward, called once through the wrapper, reaches the inner platform
// as exactly that call, and the inner platform's answer comes back.
TEST(PlatformWrapperTest, EveryServiceIsForwardedAsItWasCalled) {
  RecordingPlatform inner;
  PlatformWrapper wrapper(inner);
  Platform& outer = wrapper;
  char16_t path[kMaxPath] = u"C:\\x";
  const char16_t* const more = u"Velmora.ini";
  int attributes = 0;
  unsigned char bytes[16] = {};
  DWORD count = 0, size = kMaxPath;
  ProcessEntry32W entry{};
  const char* const text = "abc";

  struct Row {
    Call expected;
    std::function<std::uintptr_t()> forward;
    std::uintptr_t result;
  };
  const Row rows[] = {
      {MakeCall("GetModuleFileNameW", Handle{3}, path, DWORD{9}),
       [&] { return Number(outer.GetModuleFileNameW(3, path, 9)); }, 101},
      {MakeCall("PathRemoveFileSpecW", path),
       [&] { return Number(outer.PathRemoveFileSpecW(path)); }, 102},
      {MakeCall("PathAppendW", path, more),
       [&] { return Number(outer.PathAppendW(path, more)); }, 103},
      {MakeCall("CreateFileW", more, DWORD{1}, DWORD{2},
                static_cast<void*>(&attributes), DWORD{3}, DWORD{4}, Handle{5}),
       [&] {
         return Number(outer.CreateFileW(more, 1, 2, &attributes, 3, 4, 5));
       },
       104},
      {MakeCall("GetFileSize", Handle{6}),
       [&] { return Number(outer.GetFileSize(6)); }, 105},
      {MakeCall("ReadFile", Handle{6}, static_cast<void*>(bytes), DWORD{16},
                &count, static_cast<void*>(&attributes)),
       [&] {
         return Number(outer.ReadFile(6, bytes, 16, &count, &attributes));
       },
       106},
      {MakeCall("CloseHandle", Handle{6}),
       [&] { return Number(outer.CloseHandle(6)); }, 107},
      {MakeCall("MultiByteToWideChar", UINT{65001}, DWORD{7}, text, -1, path,
                int{kMaxPath}),
       [&] {
         return Number(
             outer.MultiByteToWideChar(65001, 7, text, -1, path, kMaxPath));
       },
       108},
      {MakeCall("GetCommandLineW"),
       [&] { return Number(outer.GetCommandLineW()); },
       Number(RecordingPlatform::kCommandLine)},
      {MakeCall("PathGetArgsW", more),
       [&] { return Number(outer.PathGetArgsW(more)); },
       Number(RecordingPlatform::kCommandLine + 2)},
      {MakeCall("CreateToolhelp32Snapshot", DWORD{2}, DWORD{8}),
       [&] { return Number(outer.CreateToolhelp32Snapshot(2, 8)); }, 111},
      {MakeCall("Process32FirstW", Handle{111}, &entry),
       [&] { return Number(outer.Process32FirstW(111, &entry)); }, 112},
      {MakeCall("Process32NextW", Handle{111}, &entry),
       [&] { return Number(outer.Process32NextW(111, &entry)); }, 113},
      {MakeCall("OpenProcess", DWORD{0x1000}, BOOL{1}, DWORD{44}),
       [&] { return Number(outer.OpenProcess(0x1000, 1, 44)); }, 114},
      {MakeCall("ImagePathCapacity"),
       [&] { return Number(outer.ImagePathCapacity()); }, 119},
      {MakeCall("QueryFullProcessImageNameW", Handle{114}, DWORD{0}, path,
                &size),
       [&] {
         return Number(outer.QueryFullProcessImageNameW(114, 0, path, &size));
       },
       115},
      {MakeCall("SetSuspendState", BOOL{1}, BOOL{0}, BOOL{1}),
       [&] { return Number(outer.SetSuspendState(1, 0, 1)); }, 116},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected.method);
    inner.calls.clear();
    EXPECT_EQ(row.forward(), row.result);
    ASSERT_EQ(inner.calls.size(), 1u);
    EXPECT_EQ(inner.calls.front(), row.expected);
  }
}

// A decorator that changes one service and inherits the rest.
class NoSuspend : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  BOOL SetSuspendState(BOOL, BOOL, BOOL) override { return 0; }
};

TEST(PlatformWrapperTest, ForwardsWhatItDoesNotOverride) {
  FakePlatform fake;
  fake.module_path = u"C:\\Velmora\\Velmora.exe";
  fake.command_line = u"Velmora.exe -h";
  fake.files[u"C:\\x.ini"].bytes = "abcd";
  fake.processes.push_back({8, u"C:\\a.exe"});
  NoSuspend wrapper(fake);
  EXPECT_EQ(&wrapper.target(), &fake);

  char16_t module[kMaxPath] = {};
  EXPECT_EQ(wrapper.GetModuleFileNameW(kNullHandle, module, kMaxPath),
            fake.module_path.size());
  EXPECT_EQ(WideString(module), fake.module_path);
  EXPECT_EQ(WideString(wrapper.PathGetArgsW(wrapper.GetCommandLineW())), u"-h");

  const Handle file =
      wrapper.CreateFileW(u"C:\\x.ini", kGenericRead, 0, nullptr, kOpenExisting,
                          kFileAttributeNormal, kNullHandle);
  ASSERT_NE(file, kInvalidHandleValue);
  EXPECT_EQ(wrapper.GetFileSize(file), 4u);
  EXPECT_NE(wrapper.CloseHandle(file), 0);
  ASSERT_EQ(fake.create_file_calls.size(), 1u);
  EXPECT_TRUE(fake.AllHandlesClosed());

  const Handle process = wrapper.OpenProcess(kProcessQueryLimitedInformation,
                                             /*bInheritHandle=*/0, 8);
  char16_t image[kMaxPath] = {};
  DWORD size = kMaxPath;
  EXPECT_NE(wrapper.QueryFullProcessImageNameW(process, 0, image, &size), 0);
  EXPECT_EQ(WideString(image), u"C:\\a.exe");
  wrapper.CloseHandle(process);

  EXPECT_EQ(wrapper.SetSuspendState(/*hibernate=*/1, /*force=*/0,
                                    /*wakeup_events_disabled=*/0),
            0);
  EXPECT_TRUE(fake.suspend_calls.empty());
  EXPECT_TRUE(fake.AllHandlesClosed());
}

}  // namespace
}  // namespace velmora
