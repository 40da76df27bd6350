// Engine throughput and the cost of a full poll over a modelled USB bus.
//
//   exchanges: Send over a seam that answers at once, so only the engine's own
//              CPU is measured; allocations per exchange are counted.
//   full poll: 123 simulated units, every report holding the bus for 1 ms;
//              the counter "vs_bus" is the wall time over the bus minimum.
#include "EchoSeam.h"
#include "SimNetwork.h"
#include "network/vrkVNetEngine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

static std::atomic<long long> allocations { 0 };

void* operator new (std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc (n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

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

void BM_FullPoll123Units (benchmark::State& state)
{
    sim::SimNetwork network;
    for (uint32_t id = 1; id <= 123; ++id)
        network.addUnit (0x100000 + id, "6240A");
    vrkVNetEngine engine (network, 1);
    if (! waitConnected (engine) || ! engine.Race())
    {
        state.SkipWithError ("no network");
        return;
    }
    const double msPerReport = (double) state.range (0) / 1000.0;
    network.setBusModel (msPerReport);
    const double busMs = 123 * 2 * msPerReport;   // one request and one reply report per unit
    engine.Poll();   // warm-up: first-touch costs are not the engine's steady state
    double worst = 0, total = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        engine.Poll();
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        total += ms;
        if (busMs > 0)
            worst = std::max (worst, ms / busMs);
        network.clearLog();
    }
    state.counters["bus_ms"] = busMs;
    state.counters["mean_vs_bus"] = busMs > 0 ? total / (double) state.iterations() / busMs : 0;
    state.counters["worst_vs_bus"] = worst;
}
// Argument: microseconds per report on the bus (0: the simulator's own cost alone).
BENCHMARK (BM_FullPoll123Units)->Unit (benchmark::kMillisecond)->Iterations (10)->Arg (0)->Arg (1000);
} // namespace

BENCHMARK_MAIN();
