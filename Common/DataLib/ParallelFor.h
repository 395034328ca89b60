#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Runs work(index) for every index in [0, count) on up to one thread per
// processor (the calling thread among them) and returns when all are done.
// Indices are handed out one at a time in increasing order, so that the
// work of one index may take any time. work must not throw and must be safe
// to run for different indices at the same time. Fewer than minimumPerThread
// indices per thread run on the calling thread alone; so does everything when
// no thread can be started.
template <typename Work> void parallelFor(size_t count, size_t minimumPerThread, const Work& work)
{
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min(processors, count / std::max<size_t>(minimumPerThread, 1));
    std::atomic<size_t> next{0};
    const auto run = [&] {
        for (size_t index; (index = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            work(index);
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(run);
        } catch (...) {
            break; // the threads started so far and this one do the rest
        }
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
}
