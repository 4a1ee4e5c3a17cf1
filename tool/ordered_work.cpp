// The ordered work queue: a ring of slots, as many as the window holds,
// numbered items that the workers take by counting, and waits that spin a
// little before they sleep. Handing over an item costs a few atomic
// operations and no system call while the threads keep busy.
#include "tool/ordered_work.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/support/quiet_thread.h"

namespace {

// The next item usually comes within microseconds; waking a thread that
// sleeps costs more than that, and more so on a virtual machine.
constexpr std::chrono::microseconds kSpinTime(200);

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// True once `ready` holds, false when `spin` is off or kSpinTime passed
// before.
template <typename Ready>
bool spinUntil(bool spin, const Ready& ready)
{
    if (!spin)
        return ready();
    auto start = std::chrono::steady_clock::now();
    for (unsigned turn = 1;; turn++) {
        if (ready())
            return true;
        if (turn % 64 == 0 && std::chrono::steady_clock::now() - start > kSpinTime)
            return false;
        relax();
    }
}

bool sameKey(const std::optional<work_key>& a, const std::optional<work_key>& b)
{
    return a && b && a->device == b->device && a->inode == b->inode;
}

}  // namespace

// With more threads than cores, a thread that spins keeps the one it
// waits for from its core: then they sleep at once. No more workers than
// the window holds items can ever be busy.
OrderedWork::OrderedWork(unsigned workers, size_t window)
    : fSlots(new slot[std::max<size_t>(window, 1)]),
      fWindow(std::max<size_t>(window, 1)),
      fSpin(workers < std::thread::hardware_concurrency()),
      fMaxWorkers(static_cast<unsigned>(std::min<size_t>(workers, fWindow)))
{
}

OrderedWork::~OrderedWork()
{
    Finish();
    fEnding = true;
    fTicket.fetch_add(1);
    fTicket.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
}

OrderedWork::slot& OrderedWork::At(uint64_t item)
{
    return fSlots[item % fWindow];
}

// When the system gives no more threads, those made so far do the work.
bool OrderedWork::StartWorker()
{
    if (fCannotStart || fThreads.size() >= fMaxWorkers)
        return false;
    try {
        fThreads.push_back(startQuietThread([this] { RunWorker(); }));
    } catch (const std::system_error&) {
        fCannotStart = true;
    }
    return !fCannotStart;
}

// The ticket is read before looking for work: an item added after the
// look changes it, so the wait below cannot miss that item.
void OrderedWork::RunWorker()
{
    for (;;) {
        uint32_t ticket = fTicket.load();
        if (RunNext())
            continue;
        if (fEnding)
            return;
        if (!spinUntil(fSpin, [&] { return fTicket.load() != ticket; }))
            fTicket.wait(ticket);
    }
}

// What the work holds goes on the worker, before the slot is handed back:
// its descriptors are closed here, not on the adding thread.
bool OrderedWork::RunNext()
{
    uint64_t item = fTaken.load();
    do {
        if (item >= fAdded.load())
            return false;
    } while (!fTaken.compare_exchange_weak(item, item + 1));
    slot& taken = At(item);
    if (taken.work) {
        taken.work();
        taken.work = nullptr;
    }
    taken.done.store(1);
    taken.done.notify_one();
    return true;
}

std::optional<uint64_t> OrderedWork::ItemAtWork(const std::optional<work_key>& key) const
{
    if (!key)
        return std::nullopt;
    for (uint64_t item = fDelivered; item < fAdded.load(); item++) {
        const slot& added = fSlots[item % fWindow];
        if (sameKey(added.key, key) && added.done.load() == 0)
            return item;
    }
    return std::nullopt;
}

void OrderedWork::AwaitDone(uint64_t item)
{
    slot& awaited = At(item);
    if (!spinUntil(fSpin, [&] { return awaited.done.load() != 0; }))
        awaited.done.wait(0);
}

// The slot is free for the next item before the delivery runs; what the
// delivery holds goes on this thread.
void OrderedWork::DeliverFirst()
{
    slot& first = At(fDelivered);
    std::function<void()> deliver = std::move(first.deliver);
    first.deliver = nullptr;
    first.key.reset();
    fDelivered++;
    if (deliver)
        deliver();
}

void OrderedWork::DeliverDone()
{
    while (fDelivered < fAdded.load() && At(fDelivered).done.load() != 0)
        DeliverFirst();
}

void OrderedWork::Add(std::function<void()> work, std::function<void()> deliver,
                      std::optional<work_key> key)
{
    if (fThreads.empty() && !StartWorker()) {
        if (work)
            work();
        if (deliver)
            deliver();
        return;
    }
    DeliverDone();
    for (;;) {
        if (fAdded.load() - fDelivered >= fWindow) {
            AwaitDone(fDelivered);
            DeliverFirst();
            continue;
        }
        std::optional<uint64_t> earlier = ItemAtWork(key);
        if (!earlier)
            break;
        AwaitDone(*earlier);
        DeliverDone();
    }
    uint64_t item = fAdded.load();
    slot& next = At(item);
    next.work = std::move(work);
    next.deliver = std::move(deliver);
    next.key = key;
    next.done.store(0);
    fAdded.store(item + 1);
    fTicket.fetch_add(1);
    fTicket.notify_one();
    // A thread more while the ones there leave work waiting: a short run
    // starts few.
    if (fAdded.load() > fTaken.load() + 1)
        StartWorker();
    DeliverDone();
}

void OrderedWork::Finish()
{
    while (fDelivered < fAdded.load()) {
        AwaitDone(fDelivered);
        DeliverFirst();
    }
}

size_t OrderedWork::Workers() const
{
    return fThreads.size();
}

unsigned jobsFor(unsigned requested)
{
    if (requested != 0)
        return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}
