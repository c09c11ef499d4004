// The Win32 numbers behind run-time errors: failed calls and exceptions.
#include "errors.h"
#include "win32codes.h"

#include <gtest/gtest.h>

namespace {

struct MAPPING {
  uint32_t FROM;
  uint16_t TO;
};

TEST(MapWin32Error, Table) {
  const MAPPING cases[] = {
      {2, FILENOTFOUND},
      {3, PATHNOTFOUND},
      {4, TOOMANYOPENFILES},
      {5, ACCESSDENIED},
      {6, INVALIDHANDLE},
      {8, 8},  // other numbers below 19 stay
      {18, 18},
      {19, WRITEPROTECTED},  // first of the shifted run
      {25, 156},
      {31, GENERALFAILURE},  // last of it
      {32, ACCESSDENIED},    // sharing violation
      {33, 33},              // lock violation is not shifted
      {145, ACCESSDENIED},   // directory not empty
      {183, ACCESSDENIED},   // already exists
      {112, 112},            // disk full: its own number
      {0x12345, 0x2345},     // cut to 16 bits
      {0x10000, 0xFFFF},     // ...but never to 0, which would mean success
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32ERROR(c.FROM), c.TO) << c.FROM;
}

TEST(MapWin32Exception, Table) {
  const MAPPING cases[] = {
      {0xC0000005, ACCESSVIOLATION},
      {0xC000001D, ACCESSVIOLATION},
      {0xC000008C, OUTOFRANGE},
      {0xC000008D, FLOATUNDERFLOW},
      {0xC000008E, DIVISIONBYZERO},
      {0xC000008F, INVALIDOPERATION},
      {0xC0000090, INVALIDOPERATION},
      {0xC0000091, FLOATOVERFLOW},
      {0xC0000092, INVALIDOPERATION},
      {0xC0000093, FLOATUNDERFLOW},
      {0xC0000094, DIVISIONBYZERO},
      {0xC0000095, INTEGEROVERFLOW},
      {0xC0000096, PRIVILEGEDINSTRUCTION},
      {0xC00000FD, STACKOVERFLOW},
      {0xC000013A, CONTROLCEXIT},
      {0xC0000017, CONTROLCEXIT},  // some other error-severity code
      {0xC00002B5, CONTROLCEXIT},  // multiple floating-point traps
      {0x80000003, UNKNOWNFAULT},  // breakpoint: a warning, not an error
      {0x40010005, UNKNOWNFAULT},  // informational
      {0x00000000, UNKNOWNFAULT},
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32EXCEPTION(c.FROM), c.TO) << std::hex << c.FROM;
}

}  // namespace
