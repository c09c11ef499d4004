// The Win32 numbers behind run-time errors: failed calls and exceptions.
#include "win32codes.h"

#include <gtest/gtest.h>

namespace {

struct MAPPING {
  uint32_t FROM;
  uint16_t TO;
};

TEST(MapWin32Error, Table) {
  const MAPPING cases[] = {
      {2, 2},            // file not found
      {3, 3},            // path not found
      {4, 4},            // too many open files
      {5, 5},            // access denied
      {6, 6},            // invalid handle
      {8, 8},            // other numbers below 19 stay
      {18, 18},
      {19, 150},         // write-protected: first of the shifted run
      {25, 156},
      {31, 162},         // general failure: last of it
      {32, 5},           // sharing violation
      {33, 33},          // lock violation is not shifted
      {145, 5},          // directory not empty
      {183, 5},          // already exists
      {112, 112},        // disk full: its own number
      {0x12345, 0x2345}, // cut to 16 bits
      {0x10000, 0xFFFF}, // ...but never to 0, which would mean success
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32ERROR(c.FROM), c.TO) << c.FROM;
}

TEST(MapWin32Exception, Table) {
  const MAPPING cases[] = {
      {0xC0000005, 216}, {0xC000001D, 216}, {0xC000008C, 201}, {0xC000008D, 206},
      {0xC000008E, 200}, {0xC000008F, 207}, {0xC0000090, 207}, {0xC0000091, 205},
      {0xC0000092, 207}, {0xC0000093, 206}, {0xC0000094, 200}, {0xC0000095, 215},
      {0xC0000096, 218}, {0xC00000FD, 202}, {0xC000013A, 217},
      {0xC0000017, 217},  // some other error-severity code
      {0xC00002B5, 217},  // multiple floating-point traps
      {0x80000003, 255},  // breakpoint: a warning, not an error
      {0x40010005, 255},  // informational
      {0x00000000, 255},
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32EXCEPTION(c.FROM), c.TO) << std::hex << c.FROM;
}

}  // namespace
