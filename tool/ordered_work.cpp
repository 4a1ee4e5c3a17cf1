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

uint32_t OrderedWork::Progress(uint64_t item, uint32_t phase)
{
    return static_cast<uint32_t>(item) * kPhases + phase;
}

// What the work holds goes on the worker, before the slot is handed back:
// its descriptors are closed here, not on the adding thread. The key is
// found here too, since finding it may cost a system call: the earlier
// items of the window that have one with the same key are awaited
// instead of being looked at by the adding thread.
bool OrderedWork::RunNext()
{
    uint64_t item = fTaken.load();
    do {
        if (item >= fAdded.load())
            return false;
    } while (!fTaken.compare_exchange_weak(item, item + 1));
    slot& taken = At(item);
    std::optional<work_key> key;
    if (taken.key) {
        key = taken.key();
        taken.key = nullptr;
    }
    taken.hasKey.store(key.has_value());
    if (key) {
        taken.device.store(key->device);
        taken.inode.store(key->inode);
    }
    taken.progress.store(Progress(item, kKeyed));
    taken.progress.notify_all();
    if (key && key->shared)
        AwaitEarlierOfKey(item, *key);
    if (taken.work) {
        taken.work();
        taken.work = nullptr;
    }
    taken.progress.store(Progress(item, kDone));
    taken.progress.notify_all();
    return true;
}

// Every earlier item not yet delivered is in the window, and was taken
// before this one: its key comes without waiting for any other item, and
// its work waits only for items earlier still.
void OrderedWork::AwaitEarlierOfKey(uint64_t item, const work_key& key)
{
    uint64_t first = item >= fWindow ? item - fWindow + 1 : 0;
    for (uint64_t earlier = first; earlier < item; earlier++)
        AwaitUnlessOtherKey(earlier, key);
}

// The slot holds the earlier item or, once that was delivered, a later
// one; its key fields are read again only while it still holds the
// earlier item, not yet done.
void OrderedWork::AwaitUnlessOtherKey(uint64_t earlier, const work_key& key)
{
    slot& other = At(earlier);
    uint32_t keyed = Progress(earlier, kKeyed);
    for (;;) {
        uint32_t progress = other.progress.load();
        if (progress - Progress(earlier, kAdded) >= kDone)
            return;
        if (progress == keyed) {
            bool same = other.hasKey.load() && other.device.load() == key.device
                && other.inode.load() == key.inode;
            if (other.progress.load() != keyed)
                continue;
            if (!same)
                return;
        }
        AwaitChange(other, progress);
    }
}

void OrderedWork::AwaitChange(slot& awaited, uint32_t progress) const
{
    if (!spinUntil(fSpin, [&] { return awaited.progress.load() != progress; }))
        awaited.progress.wait(progress);
}

bool OrderedWork::IsDone(uint64_t item)
{
    return At(item).progress.load() == Progress(item, kDone);
}

void OrderedWork::AwaitDone(uint64_t item)
{
    slot& awaited = At(item);
    for (;;) {
        uint32_t progress = awaited.progress.load();
        if (progress == Progress(item, kDone))
            return;
        AwaitChange(awaited, progress);
    }
}

// The slot is free for the next item before the delivery runs; what the
// delivery holds goes on this thread.
void OrderedWork::DeliverFirst()
{
    slot& first = At(fDelivered);
    std::function<void()> deliver = std::move(first.deliver);
    first.deliver = nullptr;
    fDelivered++;
    if (deliver)
        deliver();
}

void OrderedWork::DeliverDone()
{
    while (fDelivered < fAdded.load() && IsDone(fDelivered))
        DeliverFirst();
}

void OrderedWork::Add(std::function<void()> work, std::function<void()> deliver,
                      work_key_finder key)
{
    if (fThreads.empty() && !StartWorker()) {
        // The key is not needed, but finding it is part of the item's
        // work: a member's check, say.
        if (key)
            key();
        if (work)
            work();
        if (deliver)
            deliver();
        return;
    }
    DeliverDone();
    while (fAdded.load() - fDelivered >= fWindow) {
        AwaitDone(fDelivered);
        DeliverFirst();
    }
    uint64_t item = fAdded.load();
    slot& next = At(item);
    next.key = std::move(key);
    next.work = std::move(work);
    next.deliver = std::move(deliver);
    next.progress.store(Progress(item, kAdded));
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
