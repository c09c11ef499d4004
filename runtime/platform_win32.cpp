// The runtime's operating-system layer on Win32.
#include <windows.h>

#include "platform.h"
#include "processor.h"
#include "win32codes.h"

namespace platform {

namespace {

HANDLE TOHANDLE(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

FAULTHANDLER FAULTSINK = nullptr;

// Stack kept back for the report after a stack overflow, which runs the
// handler on the very stack that has just run out.
constexpr ULONG FAULTSTACK = 64 * 1024;

LONG WINAPI ONFAULT(EXCEPTION_POINTERS *e) {
  if (FAULTSINK == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  processor::REGISTERS r = processor::CONTEXTREGISTERS(*e->ContextRecord);
  r.PC = reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress);
  FAULTSINK(MAPWIN32EXCEPTION(e->ExceptionRecord->ExceptionCode), processor::FAULTPLACE(r),
            r.FP, r.SP);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// A missing standard handle is a null handle here, never one that a named
// file could be given, and reading or writing it fails as on an invalid
// handle: there is nothing to fill in.
void INITPROCESS() {}

intptr_t STDHANDLE(STANDARD which) {
  static constexpr DWORD KINDS[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return reinterpret_cast<intptr_t>(GetStdHandle(KINDS[which]));
}

char DIRSEPARATOR() { return '\\'; }

uint16_t OPENFILE(const char *name, bool forwriting, intptr_t *h) {
  // Inherited by child processes; no sharing at all, so a second opener of
  // the same file, in this process or another, is refused.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE f = CreateFileA(name, forwriting ? GENERIC_WRITE : GENERIC_READ, 0, &inherit,
                               forwriting ? CREATE_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    *h = NOHANDLE;
    return MAPWIN32ERROR(GetLastError());
  }
  *h = reinterpret_cast<intptr_t>(f);
  return 0;
}

int32_t READFILE(intptr_t h, void *buf, uint32_t n) {
  DWORD got = 0;
  if (ReadFile(TOHANDLE(h), buf, n, &got, nullptr)) return static_cast<int32_t>(got);
  const DWORD error = GetLastError();
  // The writer of a pipe has gone: that is the end of the data.
  if (error == ERROR_BROKEN_PIPE) return 0;
  return -static_cast<int32_t>(MAPWIN32ERROR(error));
}

bool WRITEFILE(intptr_t h, const void *buf, uint32_t n) {
  DWORD put = 0;
  return WriteFile(TOHANDLE(h), buf, n, &put, nullptr) && put == n;
}

bool CLOSEFILE(intptr_t h) { return CloseHandle(TOHANDLE(h)) != 0; }

bool ISCHARDEVICE(intptr_t h) { return GetFileType(TOHANDLE(h)) == FILE_TYPE_CHAR; }

void *ALLOCATE(size_t n) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n); }

void EXITPROCESS(uint8_t code) { ExitProcess(code); }

// The stack overflow is Windows' own exception; the top is not needed.
void CATCHFAULTS(FAULTHANDLER handler, uintptr_t) {
  FAULTSINK = handler;
  ULONG reserve = FAULTSTACK;
  SetThreadStackGuarantee(&reserve);
  SetUnhandledExceptionFilter(ONFAULT);
}

// By the frame records, as on Linux. Windows' own unwind tables would step
// over a frame without a frame pointer too.
bool STEPFRAME(FRAME &f, uintptr_t low, uintptr_t top) {
  return processor::READRECORD(f.FP, low, top, f.RETURNPOINT, f.CALLER);
}

uintptr_t CODEBASE() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

}  // namespace platform
