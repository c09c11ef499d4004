# The runtime's sources, shared by the main build and the fuzz project.
set(RTL_SOURCES
  fieldio/detail/streams/streams.cpp
  fieldio/detail/fields/readfields.cpp
  fieldio/detail/fields/writefields.cpp
  fieldio/detail/conversions/parseinteger.cpp
  fieldio/detail/conversions/str_real.cpp
  fieldio/detail/conversions/parsereal.cpp
  fieldio/detail/run/runerror.cpp
  fieldio/detail/memory/memory.cpp
  fieldio/detail/run/options.cpp)
if(WIN32)
  list(APPEND RTL_SOURCES fieldio/detail/platform/win32.cpp)
elseif(WASI)
  list(APPEND RTL_SOURCES fieldio/detail/platform/wasi.cpp)
else()
  list(APPEND RTL_SOURCES fieldio/detail/platform/linux.cpp)
endif()
list(TRANSFORM RTL_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
