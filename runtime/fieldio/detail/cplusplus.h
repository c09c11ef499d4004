// The language the library is written in: C++20 or later. Under an older
// standard its headers would fail deep inside, in a dozen errors; every
// header a program includes starts here, so that this one comes first.
#pragma once

#if __cplusplus < 202002L
#error "fieldio needs C++20 or later: compile with -std=c++20 (or a later standard)"
#endif
