/*
 * Keeps one process-wide tally of insertion work; the relaxed atomic loses no addition between
 * threads but orders no other memory.
 */
#include "VmData/CTableT.h"

#include <atomic>

namespace Kavro::Data
{

namespace
{
std::atomic<std::uint64_t> g_tableInsertionWork{0};
} // namespace

std::uint64_t TableInsertionWork()
{
    return g_tableInsertionWork.load(std::memory_order_relaxed);
}

void detail::AddTableInsertionWork(std::uint64_t points)
{
    g_tableInsertionWork.fetch_add(points, std::memory_order_relaxed);
}

} // namespace Kavro::Data
