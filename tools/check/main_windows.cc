// velmora-check.exe: a console program. Its arguments are split from the
// raw command line here (not taken from wmain's argv) so that the text after
// "--" can be handed to Velmora's option step exactly as typed, quotes and
// all. The report goes out as UTF-16 through WriteConsoleW on a console, and
// as UTF-8 bytes when redirected to a file or a pipe.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "platform/win32/facts/win32_diagnostics.h"
#include "platform/win32/win32_platform.h"
#include "tools/check/check_main.h"
#include "tools/check/check_options.h"

namespace {

void WriteAll(DWORD which, const std::string& text) {
  if (text.empty()) return;
  HANDLE stream = ::GetStdHandle(which);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (::GetConsoleMode(stream, &mode)) {
    const std::u16string wide = velmora::DecodeUtf8(text);
    DWORD written = 0;
    ::WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()),
                    &written, /*lpReserved=*/nullptr);
    return;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!::WriteFile(stream, text.data() + done,
                     static_cast<DWORD>(text.size() - done), &written,
                     /*lpOverlapped=*/nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

}  // namespace

int wmain() {
  const std::unique_ptr<velmora::Platform> platform =
      velmora::NewWin32Platform();
  const std::unique_ptr<velmora::SystemFacts> facts =
      velmora::NewWin32SystemFacts();
  const char16_t* command_line = platform->GetCommandLineW();
  const char16_t* own_arguments =
      command_line ? platform->PathGetArgsW(command_line) : nullptr;
  const std::u16string raw = own_arguments ? own_arguments : u"";
  const std::vector<velmora::check::RawArgument> split =
      velmora::check::SplitWindowsArguments(raw);
  std::vector<velmora::WideString> args;
  for (const velmora::check::RawArgument& arg : split) {
    args.push_back(arg.value);
  }

  velmora::check::CheckProgram program;
  program.name = "velmora-check.exe";
  program.version = VELMORA_VERSION;
  program.velmora_name = u"Velmora.exe";
  // The name README.txt registers the task under.
  program.task_name = u"Velmora";
  // The raw text behind "--", as typed, less the one space that separates
  // it: PathGetArgsW would hand Velmora.exe the same text behind its name.
  program.velmora_arguments = [&](std::size_t first) {
    if (first == 0 || first > split.size()) return velmora::WideString();
    velmora::WideString tail = raw.substr(split[first - 1].end);
    if (!tail.empty() && tail.front() == u' ') tail.erase(0, 1);
    return tail;
  };

  // --history reads the runs of the task the set-up guide registers.
  program.history_task = "\\Velmora";
  program.now_usec = [] {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
        now.dwLowDateTime;
    return ticks / 10 - 11644473600ULL * 1000000;
  };

  std::string out, err;
  const int code =
      velmora::check::CheckMain(*platform, *facts, program, args, out, err);
  WriteAll(STD_OUTPUT_HANDLE, out);
  WriteAll(STD_ERROR_HANDLE, err);
  return code;
}
