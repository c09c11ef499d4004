// AddressSanitizer's settings for the fuzz targets, built in so that every
// run of a target has them, however it is started (ASAN_OPTIONS still
// overrides them).
//
// A freed block waits in ASan's quarantine so that a use after free can be
// caught: 256 MB of blocks by default. The in-process targets make and free
// small strings for every field they check, and with their red zones,
// spread over size classes that shift as the fuzzer lets its inputs grow, a
// full quarantine kept readfields at 500 MB (and growing for as long as it
// ran while its check still copied the input). The runtime frees nothing,
// and the harnesses' blocks live for one input, so a small quarantine still
// holds every block an input could use after freeing it.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16"; }
