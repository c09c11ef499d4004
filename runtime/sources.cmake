# The runtime's sources, shared by the main build and the fuzz project.
set(RTL_SOURCES
  streams.cpp
  readfields.cpp
  writefields.cpp
  parseinteger.cpp
  str_real.cpp
  parsereal.cpp
  runerror.cpp
  memory.cpp
  options.cpp)
if(WIN32)
  list(APPEND RTL_SOURCES platform_win32.cpp)
else()
  list(APPEND RTL_SOURCES platform_linux.cpp)
endif()
list(TRANSFORM RTL_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
# What --version shows.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/version.cmake)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/options.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS GPA_PACKAGE="${GPA_PACKAGE}" GPA_VERSION="${GPA_VERSION}")
