// Engine throughput: Send over a seam that answers at once, so only the
// engine's own CPU is measured; allocations per exchange are counted. The
// poll as the product runs it (the controller's step) is measured in
// controller_bench.cpp.
#include "EchoSeam.h"
#include "network/vrkVNetEngine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

static std::atomic<long long> allocations { 0 };

// Kept out of line: inlined into the benchmark's own code, GCC 12 sees the
// free below meet a pointer from operator new (a false -Wmismatched-new-delete).
__attribute__ ((noinline)) void* operator new (std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc (n ? n : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__ ((noinline)) void operator delete (void* p) noexcept { std::free (p); }
__attribute__ ((noinline)) void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
using bench::EchoBackend;
using bench::waitConnected;

void BM_Exchange (benchmark::State& state)
{
    EchoBackend backend;
    vrkVNetEngine engine (backend, 1);
    if (! waitConnected (engine))
    {
        state.SkipWithError ("link did not open");
        return;
    }
    vrkMessageBuffer b;
    long long acked = 0;
    const long long before = allocations.load();
    for (auto _ : state)
    {
        b.tx.clear();
        b.rx.clear();
        b.tx.put (0x10);
        b.tx.put (0x08);
        b.tx.length = 5;
        engine.Send (&b);
        acked += b.acknowledged() ? 1 : 0;
    }
    state.counters["allocs_per_exchange"] = (double) (allocations.load() - before) / (double) state.iterations();
    state.counters["exchanges_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    if (acked != (long long) state.iterations())
        state.SkipWithError ("an exchange was not acknowledged");
}
BENCHMARK (BM_Exchange);
} // namespace

BENCHMARK_MAIN();
