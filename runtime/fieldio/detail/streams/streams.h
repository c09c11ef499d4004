// Stream internals shared by the field operations and the error path;
// no program sees them.
#pragma once

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/streams/buffer.h"
#include "fieldio/rtl.h"

namespace fieldio::streams {

// What an operation wants of a stream, for the rule below.
enum class ACCESS : uint8_t {
  OPEN,   // RESET, REWRITE: the stream was assigned
  CLOSE,  // CLOSE: open either way
  READ,   // EOF and the readers
  WRITE,  // FLUSH and the writers
  // The one exception, the character writer: only a closed stream counts
  // as not open; every other state, never assigned included, counts as
  // open for reading.
  WRITECHAR,
};

// Which code a stream in mode leaves for the access wanted; 0 when the
// stream allows it.
constexpr uint16_t MODEERROR(uint32_t mode, ACCESS wanted) {
  const bool open = mode == MODEINPUT || mode == MODEOUTPUT;
  switch (wanted) {
    case ACCESS::OPEN:
      return open || mode == MODECLOSED ? 0 : FILENOTASSIGNED;
    case ACCESS::CLOSE:
      return open ? 0 : FILENOTOPEN;
    case ACCESS::READ:
      return mode == MODEINPUT ? 0 : mode == MODEOUTPUT ? NOTOPENFORINPUT : FILENOTOPEN;
    case ACCESS::WRITE:
      return WRITABLE(mode) ? 0 : mode == MODEINPUT ? NOTOPENFOROUTPUT : FILENOTOPEN;
    case ACCESS::WRITECHAR:
      return mode == MODEOUTPUT ? 0 : mode == MODECLOSED ? FILENOTOPEN : NOTOPENFOROUTPUT;
  }
  return FILENOTOPEN;
}

// Whether the stream allows the access: no earlier failure stands, and the
// mode allows it, or else its code is left in INOUTRES.
inline bool STREAMALLOWS(const TEXT &T, ACCESS wanted) {
  if (INOUTRES != 0) return false;
  const uint16_t code = MODEERROR(T.MODE, wanted);
  if (code != 0) INOUTRES = code;
  return code == 0;
}

// Reading stream: one platform read of up to 256 bytes into the buffer.
void REFILL(TEXT &T);

// Writing stream: appends n characters, writing out each full buffer
// when more characters follow. Inline for the common field that fits;
// SPILL takes the characters that run over the end of the buffer.
void SPILL(TEXT &T, const char *chars, size_t n);
inline void PUTCHARS(TEXT &T, const char *chars, size_t n) {
  if (!HASROOM(T, n)) [[unlikely]] {
    SPILL(T, chars, n);
    return;
  }
  char *to = T.BUFFER + T.BUFPOS;
  T.BUFPOS += static_cast<uint32_t>(n);
  COPYSHORT(to, chars, n);
}
// Writing stream: writes what the buffer holds in one platform call.
void WRITEOUT(TEXT &T);

// At a normal end, after the last flushes: releases the standard output,
// and the standard error when anything was written there, and leaves
// DISKWRITEERROR when a release fails, as CLOSE does for a named file: on a
// network file system the console's last bytes may be lost then. Nothing is
// written after it.
void RELEASESTANDARDOUTPUT();

// Binds the five standard streams to the standard handles, then clears
// INOUTRES. Run once, before the program's first statement.
void SETUPSTANDARDSTREAMS();

constexpr uint8_t CTRLZ = 26;

// At a 26, which ends the data for EOF and every reader and is never
// consumed.
inline bool ATCTRLZ(const TEXT &T) {
  return CTRLZMARKSEOF && static_cast<uint8_t>(T.BUFFER[T.BUFPOS]) == CTRLZ;
}

// The reader's position has reached the end mark: the buffer is used up,
// and after REFILL it means the end of the data.
inline bool USEDUP(const TEXT &T) { return T.BUFPOS >= T.BUFEND; }

}  // namespace fieldio::streams
