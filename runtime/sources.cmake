# The runtime's sources, shared by the main build and the fuzz project.
set(RTL_SOURCES
  streams.cpp
  readfields.cpp
  writefields.cpp
  parseinteger.cpp
  str_real.cpp
  parsereal.cpp
  runerror.cpp
  memory.cpp)
if(WIN32)
  list(APPEND RTL_SOURCES platform_win32.cpp)
else()
  list(APPEND RTL_SOURCES platform_linux.cpp)
endif()
list(TRANSFORM RTL_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
