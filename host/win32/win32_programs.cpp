#include "host/win32/win32_programs.h"

#include <windows.h>

#include <vector>

#include "host/win32/win32_drive.h"

namespace host {

using pc::backend::HostError;

namespace {

bool is_program_file(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE inheritable(const wchar_t* name, DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// The environment block CreateProcess takes: NAME=value each, NUL after
// each, one more at the end.
std::wstring environment_block(const std::vector<std::string>& env) {
  std::wstring block;
  for (const std::string& e : env) {
    block += wide_of(e);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

std::wstring command_line_of(const std::vector<std::string>& args) {
  std::wstring line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += L' ';
    std::wstring a = wide_of(args[i]);
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) {
      line += a;
      continue;
    }
    // Backslashes are doubled only before a quote, the argument's own or
    // the closing one.
    line += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : a) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      if (c == L'"') slashes = slashes * 2 + 1;
      line.append(slashes, L'\\');
      slashes = 0;
      line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

std::string Win32ProgramStarter::find(const std::string& name, const std::string& search_path) {
  static const char* const kExtensions[] = {"", ".com", ".exe", ".bat", ".cmd"};
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(';', start);
    if (end == std::string::npos) end = search_path.size();
    std::string dir = search_path.substr(start, end - start);
    if (!dir.empty()) {
      char last = dir.back();
      std::string base = last == '\\' || last == '/' ? dir + name : dir + "\\" + name;
      for (const char* ext : kExtensions) {
        if (is_program_file(wide_of(base + ext))) return base + ext;
      }
    }
    start = end + 1;
  }
  return name;
}

pc::backend::ProgramEnd Win32ProgramStarter::run(const pc::backend::ProgramRun& program,
                                                 const std::function<int()>& lend_terminal,
                                                 const std::function<bool()>& stop) {
  pc::backend::ProgramEnd end;
  std::wstring path = wide_of(program.path);
  DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    end.error = err == ERROR_PATH_NOT_FOUND ? HostError::kPathNotFound : HostError::kFileNotFound;
    return end;
  }
  if (a & FILE_ATTRIBUTE_DIRECTORY) {
    end.error = HostError::kAccessDenied;
    return end;
  }

  bool console = lend_terminal() >= 0;
  HANDLE in = console ? inheritable(L"CONIN$", GENERIC_READ | GENERIC_WRITE) : inheritable(L"NUL", GENERIC_READ);
  HANDLE out = console ? inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE) : inheritable(L"NUL", GENERIC_WRITE);
  HANDLE handles[2] = {in, out};

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = out;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_bytes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  // Only the two handles are inherited; without a list to hold it to them
  // nothing is.
  bool listed = size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles,
                                          nullptr, nullptr);
  if (listed) si.lpAttributeList = list;

  std::wstring line = command_line_of(program.args);
  std::wstring env = environment_block(program.env);
  PROCESS_INFORMATION pi{};
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, listed ? TRUE : FALSE, flags, env.data(),
                                nullptr, &si.StartupInfo, &pi);
  DWORD start_error = GetLastError();
  if (listed) DeleteProcThreadAttributeList(list);
  CloseHandle(in);
  CloseHandle(out);
  if (!started) {
    end.error = start_error == ERROR_BAD_EXE_FORMAT      ? HostError::kBadFormat
                : start_error == ERROR_NOT_ENOUGH_MEMORY ? HostError::kNoMemory
                                                         : HostError::kAccessDenied;
    return end;
  }
  // A job of its own, so ending it ends what it started too; a host that
  // gives none ends the program alone.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(job, pi.hProcess);
  }
  CloseHandle(pi.hThread);
  for (;;) {
    if (WaitForSingleObject(pi.hProcess, kStopCheckMs) == WAIT_OBJECT_0) break;
    if (stop()) {
      if (job) TerminateJobObject(job, 1);
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, INFINITE);
      end.stopped = true;
      break;
    }
  }
  DWORD code = 0;
  if (!end.stopped && GetExitCodeProcess(pi.hProcess, &code)) {
    end.has_exit_code = true;
    end.exit_code = static_cast<int>(code);
  }
  CloseHandle(pi.hProcess);
  if (job) CloseHandle(job);
  return end;
}

}  // namespace host
