# The runtime's sources, shared by the main build and the fuzz project.
set(RTL_SOURCES
  streams/streams.cpp
  fields/readfields.cpp
  fields/writefields.cpp
  conversions/parseinteger.cpp
  conversions/str_real.cpp
  conversions/parsereal.cpp
  run/runerror.cpp
  memory/memory.cpp
  run/options.cpp)
if(WIN32)
  list(APPEND RTL_SOURCES platform/win32.cpp)
elseif(WASI)
  list(APPEND RTL_SOURCES platform/wasi.cpp)
else()
  list(APPEND RTL_SOURCES platform/linux.cpp)
endif()
list(TRANSFORM RTL_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
