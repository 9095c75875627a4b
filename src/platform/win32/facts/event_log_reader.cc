#include "platform/win32/facts/event_log_reader.h"

#include <windows.h>
// clang-format off
#include <winevt.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "platform/win32/system_library.h"

namespace velmora::win32 {
namespace {

// From FILETIME's 100 ns since 1601 to microseconds since 1970.
constexpr std::uint64_t kEpochDifferenceUsec = 11644473600ULL * 1000000;

// The event properties read, in the order of the render context.
const wchar_t* const kPaths[] = {
    L"Event/System/Provider/@Name",
    L"Event/System/EventID",
    L"Event/System/TimeCreated/@SystemTime",
    L"Event/EventData/Data[@Name='ApiCallerName']",
    L"Event/EventData/Data[@Name='TargetState']",
    L"Event/EventData/Data[@Name='WakeSourceText']",
    L"Event/EventData/Data[@Name='TaskName']",
};
const char* const kNames[] = {"Provider",      "EventID",     "",
                              "ApiCallerName", "TargetState", "WakeSourceText",
                              "TaskName"};
constexpr int kTimeIndex = 2;
constexpr DWORD kCount = sizeof(kPaths) / sizeof(kPaths[0]);

// wevtapi.dll's functions, from the system folder.
class EventLogApi {
 public:
  EventLogApi() : library_(L"wevtapi.dll") {
    query = library_.Find<decltype(::EvtQuery)>("EvtQuery");
    next = library_.Find<decltype(::EvtNext)>("EvtNext");
    render = library_.Find<decltype(::EvtRender)>("EvtRender");
    close = library_.Find<decltype(::EvtClose)>("EvtClose");
    create_context = library_.Find<decltype(::EvtCreateRenderContext)>(
        "EvtCreateRenderContext");
  }
  bool loaded() const {
    return query && next && render && close && create_context;
  }

  decltype(::EvtQuery)* query = nullptr;
  decltype(::EvtNext)* next = nullptr;
  decltype(::EvtRender)* render = nullptr;
  decltype(::EvtClose)* close = nullptr;
  decltype(::EvtCreateRenderContext)* create_context = nullptr;

 private:
  SystemLibrary library_;
};

// Closes an EVT_HANDLE on every path.
class Handle {
 public:
  Handle(const EventLogApi& api, EVT_HANDLE handle) : api_(api), h_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != nullptr) api_.close(h_);
  }
  EVT_HANDLE get() const { return h_; }

 private:
  const EventLogApi& api_;
  EVT_HANDLE h_;
};

// "2026-12-13T20:00:00.000Z", as the event log's XPath compares times.
std::wstring XmlTime(std::uint64_t usec) {
  const std::uint64_t ticks = (usec + kEpochDifferenceUsec) * 10;
  FILETIME file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME t{};
  ::FileTimeToSystemTime(&file, &t);
  wchar_t text[40];
  std::swprintf(text, 40, L"%04u-%02u-%02uT%02u:%02u:%02u.000Z", t.wYear,
                t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return text;
}

std::string Text(const EVT_VARIANT& v) {
  switch (v.Type & EVT_VARIANT_TYPE_MASK) {
    case EvtVarTypeString:
      return v.StringVal
                 ? EncodeUtf8(reinterpret_cast<const char16_t*>(v.StringVal))
                 : "";
    case EvtVarTypeByte:
      return std::to_string(v.ByteVal);
    case EvtVarTypeUInt16:
      return std::to_string(v.UInt16Val);
    case EvtVarTypeUInt32:
    case EvtVarTypeHexInt32:
      return std::to_string(v.UInt32Val);
    case EvtVarTypeInt32:
      return std::to_string(v.Int32Val);
    case EvtVarTypeUInt64:
    case EvtVarTypeHexInt64:
      return std::to_string(v.UInt64Val);
    default:
      return "";
  }
}

// One event's entry through `context`; false when it cannot be rendered.
bool Render(const EventLogApi& api, EVT_HANDLE context, EVT_HANDLE event,
            RecordEntry* entry) {
  std::vector<unsigned char> buffer(4096);
  DWORD used = 0, count = 0;
  if (!api.render(context, event, EvtRenderEventValues,
                  static_cast<DWORD>(buffer.size()), buffer.data(), &used,
                  &count)) {
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.resize(used);
    if (!api.render(context, event, EvtRenderEventValues,
                    static_cast<DWORD>(buffer.size()), buffer.data(), &used,
                    &count)) {
      return false;
    }
  }
  const auto* values = reinterpret_cast<const EVT_VARIANT*>(buffer.data());
  for (DWORD i = 0; i < count && i < kCount; ++i) {
    if (static_cast<int>(i) == kTimeIndex) {
      if ((values[i].Type & EVT_VARIANT_TYPE_MASK) == EvtVarTypeFileTime) {
        entry->usec = values[i].FileTimeVal / 10 - kEpochDifferenceUsec;
      }
      continue;
    }
    const std::string text = Text(values[i]);
    if (!text.empty()) entry->fields[kNames[i]] = text;
  }
  return true;
}

// Reads every event of `channel` that `xpath` selects into `records`, at
// most `limit`. Returns the error of EvtQuery or EvtNext, 0 when all went.
DWORD ReadChannel(const EventLogApi& api, EVT_HANDLE context,
                  const wchar_t* channel, const std::wstring& xpath,
                  std::vector<RecordEntry>* entries, std::size_t limit) {
  const Handle results(
      api, api.query(nullptr, channel, xpath.c_str(),
                     EvtQueryChannelPath | EvtQueryForwardDirection));
  if (results.get() == nullptr) return ::GetLastError();
  EVT_HANDLE events[32];
  while (entries->size() < limit) {
    DWORD returned = 0;
    if (!api.next(results.get(), 32, events, INFINITE, 0, &returned)) {
      const DWORD error = ::GetLastError();
      return error == ERROR_NO_MORE_ITEMS ? 0 : error;
    }
    for (DWORD i = 0; i < returned; ++i) {
      RecordEntry entry;
      if (Render(api, context, events[i], &entry)) entries->push_back(entry);
      api.close(events[i]);
    }
  }
  return 0;
}

// Whether `channel` holds any event, without rendering one: the error of
// EvtQuery or EvtNext, ERROR_NO_MORE_ITEMS when it is empty, 0 otherwise.
// Asked first because a stand-in of the API (Wine's) answers the query but
// has no EvtCreateRenderContext to call.
DWORD ProbeChannel(const EventLogApi& api, const wchar_t* channel) {
  ::SetLastError(ERROR_SUCCESS);
  const Handle results(
      api, api.query(nullptr, channel, L"*",
                     EvtQueryChannelPath | EvtQueryForwardDirection));
  if (results.get() == nullptr) {
    // A query that fails without saying why comes from such a stand-in.
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? ERROR_CALL_NOT_IMPLEMENTED : error;
  }
  EVT_HANDLE event = nullptr;
  DWORD returned = 0;
  if (!api.next(results.get(), 1, &event, INFINITE, 0, &returned)) {
    return ::GetLastError();
  }
  if (returned > 0) api.close(event);
  return returned == 0 ? ERROR_NO_MORE_ITEMS : 0;
}

std::string ErrorText(DWORD error) {
  char text[64];
  std::snprintf(text, sizeof(text), "Windows error %lu",
                static_cast<unsigned long>(error));
  return text;
}

// Sorts an error of a query into the report's words; true when it is one.
bool Failed(DWORD error, SystemRecords* records) {
  if (error == 0) return false;
  switch (error) {
    case ERROR_ACCESS_DENIED:
      records->access = RecordAccess::kDenied;
      break;
    case ERROR_EVT_CHANNEL_NOT_FOUND:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case RPC_S_SERVER_UNAVAILABLE:
      records->access = RecordAccess::kMissing;
      break;
    default:
      records->access = RecordAccess::kFailed;
  }
  records->problem = ErrorText(error);
  records->entries.clear();
  return true;
}

}  // namespace

SystemRecords ReadEventLogs(const RecordQuery& query) {
  SystemRecords records;
  const EventLogApi api;
  if (!api.loaded()) {
    records.access = RecordAccess::kMissing;
    records.problem = "wevtapi.dll could not be loaded";
    return records;
  }
  const DWORD probe = ProbeChannel(api, L"System");
  if (probe == ERROR_NO_MORE_ITEMS) {
    records.access = RecordAccess::kMissing;
    return records;
  }
  if (Failed(probe, &records)) return records;
  const Handle context(api,
                       api.create_context(kCount, const_cast<LPCWSTR*>(kPaths),
                                          EvtRenderContextValues));
  // Only a stand-in of the API with events but no render context fails here.
  if (context.get() == nullptr) {
    records.access = RecordAccess::kMissing;
    records.problem = ErrorText(::GetLastError());
    return records;
  }
  const std::wstring period = L"TimeCreated[@SystemTime>='" +
                              XmlTime(query.since) + L"' and @SystemTime<='" +
                              XmlTime(query.until) + L"']";
  // The oldest event of the System log; none at all: the log is empty.
  std::vector<RecordEntry> oldest;
  if (Failed(ReadChannel(api, context.get(), L"System", L"*", &oldest, 1),
             &records)) {
    return records;
  }
  if (oldest.empty()) {
    records.access = RecordAccess::kMissing;
    return records;
  }
  records.oldest_usec = oldest.front().usec;
  const std::wstring power =
      L"*[System[(Provider[@Name='Microsoft-Windows-Kernel-Power'] or "
      L"Provider[@Name='Microsoft-Windows-Power-Troubleshooter']) and "
      L"(EventID=1 or EventID=42 or EventID=107 or EventID=187) and " +
      period + L"]]";
  if (Failed(ReadChannel(api, context.get(), L"System", power, &records.entries,
                         SIZE_MAX),
             &records)) {
    return records;
  }
  // The task's runs: a missing or unreadable Task Scheduler log leaves the
  // System log's account standing.
  std::vector<RecordEntry> tasks;
  const DWORD error = ReadChannel(
      api, context.get(), L"Microsoft-Windows-TaskScheduler/Operational",
      L"*[System[EventID=100 and " + period + L"]]", &tasks, SIZE_MAX);
  if (error != 0) {
    records.partial = true;
    records.problem = "the Task Scheduler's log: " + ErrorText(error);
  }
  // Both logs in time order.
  records.entries.insert(records.entries.end(), tasks.begin(), tasks.end());
  std::stable_sort(records.entries.begin(), records.entries.end(),
                   [](const RecordEntry& a, const RecordEntry& b) {
                     return a.usec < b.usec;
                   });
  return records;
}

}  // namespace velmora::win32
