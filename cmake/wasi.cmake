# Builds the programs as WebAssembly modules for WASI, with clang and
# Debian's wasi-libc and libc++ for wasm32 (scripts/deps wasm), to run under
# node (web/wasirun.js) or in a browser (web/, scripts/web):
#   cmake -S . -B build-wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasi.cmake -DBUILD_TESTING=OFF
# docs/WASM.md tells what differs and why.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})  # Platform/WASI.cmake

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian puts the target's headers and libraries under /usr (include/ and
# lib/wasm32-wasi/); nothing else of the host is the target's.
set(CMAKE_C_FLAGS_INIT "--sysroot=/usr")
set(CMAKE_CXX_FLAGS_INIT "--sysroot=/usr")
set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Nothing of this build is installed; GNUInstallDirs, which cannot tell a
# library folder for the target, is told one so that it does not warn.
set(CMAKE_INSTALL_LIBDIR lib)

# WebAssembly has no exceptions here (the runtime throws none). A load or
# store through a null pointer does not trap: address 0 is memory like any
# other, so the compiler checks each one and calls the platform's fault
# (runtime/fieldio/detail/platform/wasi.cpp) instead, a call of its own on the line that
# the report then names.
string(APPEND CMAKE_CXX_FLAGS_INIT " -fno-exceptions -fsanitize=null -fno-sanitize-recover=null")
string(APPEND CMAKE_C_FLAGS_INIT " -fsanitize=null -fno-sanitize-recover=null")
# The shadow stack (what the compiled code keeps in linear memory: arrays,
# anything whose address is taken) first, at the bottom of memory, so that
# running out of it leaves memory and traps instead of overwriting the
# program's data; 1 MiB of it (wasm-ld's default is 64 KiB).
set(GPA_WASM_STACK 1048576)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--stack-first -Wl,-z,stack-size=${GPA_WASM_STACK}")
# A module is a reactor, which the host starts by its exports _initialize
# and fieldio_main (runtime/fieldio/detail/platform/wasi.cpp tells why).
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -mexec-model=reactor")
# clang runs binaryen's wasm-opt after linking whenever it finds it and an
# optimisation level is given, and wasm-opt then inlines across noinline
# and leaves the line tables wrong: -O0 last on the link line keeps the
# module as the compiler made it (the code is compiled at -O2 all the same).
set(CMAKE_C_LINK_EXECUTABLE
    "<CMAKE_C_COMPILER> <FLAGS> <CMAKE_C_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -O0")
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -O0")
