// The runtime's operating-system layer on Win32.
#include <windows.h>

#include <cstdlib>
#include <initializer_list>

#include "fieldio/detail/platform/held.h"
#include "fieldio/detail/platform/platform.h"
#include "fieldio/detail/platform/win32codes.h"
#include "fieldio/detail/processor/processor.h"

#if !RTL_CPU_X86_64
#error "the Windows platform reads the registers of x86-64 alone"
#endif

namespace fieldio::platform {

namespace {

HANDLE TOHANDLE(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

FAULTHANDLER FAULTSINK = nullptr;

// Stack kept back for the report after a stack overflow, which runs the
// handler on the very stack that has just run out.
constexpr ULONG FAULTSTACK = 64 * 1024;

// The context of the function at which the backtrace stands: the fault's
// own, or one captured when the walk starts.
CONTEXT WALK;
bool WALKING = false;

// What an exception's context holds of the stopped thread.
processor::REGISTERS CONTEXTREGISTERS(const CONTEXT &c) {
  return {static_cast<uintptr_t>(c.Rip), static_cast<uintptr_t>(c.Rsp),
          static_cast<uintptr_t>(c.Rbp)};
}

bool ISDIVISIONOVERFLOW(const CONTEXT &c) {
  return processor::ISDIVISIONOVERFLOW(reinterpret_cast<const uint8_t *>(c.Rip),
                                       static_cast<uint64_t>(c.Rax), static_cast<uint64_t>(c.Rdx));
}

// As on Linux: the instruction that raised a floating-point fault, which
// the unit keeps in its saved state (in 64-bit mode its 64-bit pointer
// spans the offset, selector and reserved fields).
uintptr_t FLOATFAULTPC(const CONTEXT &c, uintptr_t pc) {
  const auto &f = c.FltSave;
  const uint64_t ip =
      uint64_t{f.ErrorOffset} | uint64_t{f.ErrorSelector} << 32 | uint64_t{f.Reserved1} << 48;
  return ip != 0 ? static_cast<uintptr_t>(ip) : pc;
}

LONG WINAPI ONFAULT(EXCEPTION_POINTERS *e) {
  if (FAULTSINK == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  WALK = *e->ContextRecord;
  WALKING = true;
  processor::REGISTERS r = CONTEXTREGISTERS(*e->ContextRecord);
  r.PC = reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress);
  const DWORD code = e->ExceptionRecord->ExceptionCode;
  uint16_t number = MAPWIN32EXCEPTION(code);
  // The processor traps a quotient that does not fit as it traps a zero
  // divisor, and not every Windows tells the two apart.
  if (code == EXCEPTION_INT_DIVIDE_BY_ZERO && ISDIVISIONOVERFLOW(*e->ContextRecord))
    number = MAPWIN32EXCEPTION(EXCEPTION_INT_OVERFLOW);
  // A floating-point exception may stop the thread after the instruction
  // that raised it; the processor file finds that one.
  if (code >= EXCEPTION_FLT_DENORMAL_OPERAND && code <= EXCEPTION_FLT_UNDERFLOW)
    r.PC = FLOATFAULTPC(*e->ContextRecord, r.PC);
  FAULTSINK(number, processor::FAULTPLACE(r), r.FP, r.SP);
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

namespace {

// A pipe's name as the system gives it for a handle: a backslash, then the
// name after \\.\pipe.
struct PIPENAME {
  WCHAR TEXT[MAX_PATH];
  int LENGTH = 0;  // 0: no named pipe
};

PIPENAME PIPEOF(HANDLE h) {
  PIPENAME p;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_PIPE) return p;
  alignas(FILE_NAME_INFO) char buf[sizeof(FILE_NAME_INFO) + sizeof p.TEXT];
  auto *info = reinterpret_cast<FILE_NAME_INFO *>(buf);
  if (!GetFileInformationByHandleEx(h, FileNameInfo, info, sizeof buf) ||
      info->FileNameLength > sizeof p.TEXT)
    return p;
  p.LENGTH = static_cast<int>(info->FileNameLength / sizeof(WCHAR));
  CopyMemory(p.TEXT, info->FileName, info->FileNameLength);
  return p;
}

// The pipe a name names on this computer (\\.\pipe\NAME, \\?\pipe\NAME,
// "pipe" in any case), in the form PIPEOF gives; none for any other name.
PIPENAME PIPENAMED(const char *name) {
  PIPENAME p;
  const char *prefix = "\\\\.\\pipe\\";
  for (int i = 0; prefix[i] != 0; ++i) {
    const char c =
        name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != prefix[i] && !(i == 2 && c == '?')) return p;
  }
  const int n = MultiByteToWideChar(CP_ACP, 0, name + 8, -1, p.TEXT, MAX_PATH);
  p.LENGTH = n > 1 ? n - 1 : 0;
  return p;
}

bool SAMEPIPE(const PIPENAME &a, const PIPENAME &b) {
  return a.LENGTH > 0 &&
         CompareStringOrdinal(a.TEXT, a.LENGTH, b.TEXT, b.LENGTH, TRUE) == CSTR_EQUAL;
}

// The pipes this platform has opened and not yet closed. Files need no
// such record: each is opened without sharing, so the system itself
// refuses a second opener.
constinit HELDRECORD<HANDLE> PIPES;

// Whether the pipe is one the program has open already: behind a standard
// handle, or opened here.
bool PIPEHELD(const PIPENAME &pipe) {
  for (STANDARD which : {STANDARDINPUT, STANDARDOUTPUT, STANDARDERROR})
    if (SAMEPIPE(pipe, PIPEOF(TOHANDLE(STDHANDLE(which))))) return true;
  for (HANDLE held : PIPES)
    if (SAMEPIPE(pipe, PIPEOF(held))) return true;
  return false;
}

}  // namespace

// The same-file rule. A file is opened without sharing, so the system
// refuses it while any other handle to it is open, a standard handle or a
// handle of this program's included (a sharing violation). A named pipe
// takes any number of clients, each on an instance of its own, so a pipe
// named by \\.\pipe\NAME is compared by its name with the pipes behind
// the standard handles and those opened here, and refused before it is
// opened; the open of a pipe never waits (with no free instance the
// system refuses it), but it takes an instance, and its server sees a
// client come. A pipe named otherwise (through this computer's network
// name) is compared once it is open, by the name the system gives it, and
// then closed again. A pipe name does not change, so no rename slips
// between the two.
uint16_t OPENFILE(const char *name, bool forwriting, intptr_t *h) {
  *h = NOHANDLE;
  if (PIPEHELD(PIPENAMED(name))) return ACCESSDENIED;
  if (!PIPES.ROOMFORONEMORE()) return MEMORYEXHAUSTED;
  // Inherited by child processes; no sharing at all, so a second opener of
  // the same file, in this process or another, is refused.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE f =
      CreateFileA(name, forwriting ? GENERIC_WRITE : GENERIC_READ, 0, &inherit,
                  forwriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return MAPWIN32ERROR(GetLastError());
  const PIPENAME pipe = PIPEOF(f);
  if (pipe.LENGTH > 0) {
    if (PIPEHELD(pipe)) {
      CloseHandle(f);
      return ACCESSDENIED;
    }
    PIPES.ADD(f);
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

bool CLOSEFILE(intptr_t h) {
  PIPES.FORGET([h](HANDLE held) { return held == TOHANDLE(h); });
  return CloseHandle(TOHANDLE(h)) != 0;
}

bool ISCHARDEVICE(intptr_t h) { return GetFileType(TOHANDLE(h)) == FILE_TYPE_CHAR; }

void *ALLOCATE(size_t n) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n); }

void EXITPROCESS(uint8_t code) { std::exit(code); }

// The C library's quick end, which writes out none of its streams.
void EXITNOW(uint8_t code) { _exit(code); }

// The stack overflow is Windows' own exception; the top is not needed.
void CATCHFAULTS(FAULTHANDLER handler, uintptr_t) {
  FAULTSINK = handler;
  ULONG reserve = FAULTSTACK;
  SetThreadStackGuarantee(&reserve);
  SetUnhandledExceptionFilter(ONFAULT);
}

namespace {

// Steps c out of its function into the caller, by the executable's unwind
// tables: the return point, the caller's stack pointer and the registers
// the function saved. A function without an entry in the tables is a leaf
// whose return point is on top of the stack.
void UNWIND(CONTEXT &c) {
  DWORD64 base = 0;
  PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(c.Rip, &base, nullptr);
  if (entry == nullptr) {
    c.Rip = *reinterpret_cast<const DWORD64 *>(c.Rsp);
    c.Rsp += sizeof c.Rip;
    return;
  }
  void *handlerdata = nullptr;
  DWORD64 establisher = 0;
  RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, entry, &c, &handlerdata, &establisher, nullptr);
}

}  // namespace

// By the unwind tables: a 64-bit Windows function may point its frame
// pointer anywhere into its frame, so the frames make no chain of records.
// A frame is named by any address inside it, [its stack pointer, its
// caller's): the frame pointer an error call passes, or the stack pointer
// a step gives. The walk goes outwards from where it stands to the
// function whose frame holds f.FP, and steps that one.
bool STEPFRAME(FRAME &f, uintptr_t low, uintptr_t top) {
  if (f.FP < low || f.FP >= top) return false;
  if (!WALKING) {
    RtlCaptureContext(&WALK);
    WALKING = true;
  }
  for (;;) {
    if (WALK.Rsp > f.FP || WALK.Rsp % sizeof WALK.Rip != 0) return false;
    CONTEXT caller = WALK;
    UNWIND(caller);
    if (caller.Rsp <= WALK.Rsp) return false;
    if (f.FP < caller.Rsp) {
      // The frame read must lie below the start-up's; that it is live, f.FP
      // at or above low has said (a frame that an error raised by a call
      // names is its own, and reaches below the address it is named by).
      if (caller.Rsp > top) return false;
      f.RETURNPOINT = reinterpret_cast<const void *>(caller.Rip);
      f.CALLER = caller.Rsp;
      WALK = caller;
      return true;
    }
    WALK = caller;
  }
}

uintptr_t CODEBASE() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

}  // namespace fieldio::platform
