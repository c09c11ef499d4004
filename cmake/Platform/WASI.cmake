# The system WebAssembly modules run on through WASI (cmake/wasi.cmake):
# one executable, a module, per program; no shared libraries.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
