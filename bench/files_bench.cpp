#include <benchmark/benchmark.h>

// Benchmarks of this area land with its work.
