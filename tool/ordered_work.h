// Work done on several threads and delivered in order: one thread adds
// items, each item's work runs on one of the worker threads, and its
// delivery runs back on the adding thread once every earlier item's
// delivery has run. The adding thread thus sees the items end one after
// the other in the order it added them, as if it had done each itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// What an item works on, when two items must not work at once: a file's
// device and inode, so that two names of one file are handled in turn.
// `shared`: the node may have other names (more than one link), and only
// such an item waits for the earlier items of its key; every item's key
// is compared with.
struct work_key {
    uint64_t device;
    uint64_t inode;
    bool shared;
};

// Finds an item's key on the worker that takes it, before its work: none
// when the item may work alongside any other.
using work_key_finder = std::function<std::optional<work_key>()>;

class OrderedWork {
public:
    // Up to `workers` threads, and no more than `window`, started as the
    // work needs them (fewer when the system gives no more; with none,
    // each item's key and work run on the adding thread at once); at most
    // `window` items (at least 1) are added and not yet delivered. The
    // workers take no signals: those sent to the process reach the adding
    // thread and the others it has.
    OrderedWork(unsigned workers, size_t window);
    // Delivers what is left, then ends the threads.
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Adds an item: on a worker `key` (may be empty: no key) runs first,
    // and `work` (may be empty) once every earlier item with the same key
    // has done its work, when the key is `shared`; `deliver` (may be
    // empty) then runs on this thread after every earlier item's delivery,
    // during this or a later Add, or Finish. Delivers the items whose turn
    // it is, and waits for more of them while the window is full.
    void Add(std::function<void()> work, std::function<void()> deliver, work_key_finder key);
    // Delivers every item added, waiting for the work still running.
    void Finish();

    // The threads started so far.
    size_t Workers() const;

private:
    // A line of the cache that one thread writes should not hold what
    // the others read in a loop.
    static constexpr size_t kCacheLine = 64;

    // How far an item is, in the low bits of slot::progress.
    static constexpr uint32_t kAdded = 0;
    static constexpr uint32_t kKeyed = 1;
    static constexpr uint32_t kDone = 2;
    static constexpr uint32_t kPhases = 4;
    // Item `item` in phase `phase`, as slot::progress holds it: the item's
    // number wraps, which no waiter can see, as a slot passes on no
    // further than its next item while an item of the window waits.
    static uint32_t Progress(uint64_t item, uint32_t phase);

    // An item's place in the ring of the window: the adding thread fills
    // it, a worker finds its key, runs its work and marks it done, the
    // adding thread delivers it and fills it again. `progress` is the
    // item's number times kPhases plus its phase, so that whoever waits
    // on it sees any change, also the slot's next item; the key's fields
    // are valid from kKeyed on.
    struct alignas(kCacheLine) slot {
        work_key_finder key;
        std::function<void()> work;
        std::function<void()> deliver;
        std::atomic<uint32_t> progress{0};
        std::atomic<bool> hasKey{false};
        std::atomic<uint64_t> device{0};
        std::atomic<uint64_t> inode{0};
    };

    slot& At(uint64_t item);
    // Starts one more worker, unless all are there; false when none
    // could be started.
    bool StartWorker();
    void RunWorker();
    // Claims the next item not taken yet and runs its work; false when
    // every item added was taken.
    bool RunNext();
    // Waits until no earlier item than `item` of `key` is at work or
    // waits to be.
    void AwaitEarlierOfKey(uint64_t item, const work_key& key);
    // Waits until item `earlier` is done or has another key than `key`.
    void AwaitUnlessOtherKey(uint64_t earlier, const work_key& key);
    // Waits until `awaited` holds another progress than `progress`,
    // spinning a little first.
    void AwaitChange(slot& awaited, uint32_t progress) const;
    bool IsDone(uint64_t item);
    void AwaitDone(uint64_t item);
    // Delivers the first item, whose work is done.
    void DeliverFirst();
    void DeliverDone();

    std::unique_ptr<slot[]> fSlots;
    size_t fWindow;
    bool fSpin;  // waits spin a little before they sleep
    // Items are numbered from 0 in the order added. The adding thread
    // alone counts the delivered ones.
    uint64_t fDelivered = 0;
    alignas(kCacheLine) std::atomic<uint64_t> fAdded{0};
    alignas(kCacheLine) std::atomic<uint64_t> fTaken{0};
    // Changes whenever an item is added or the workers are to end: what a
    // worker with nothing to do sleeps on.
    alignas(kCacheLine) std::atomic<uint32_t> fTicket{0};
    std::atomic<bool> fEnding{false};
    unsigned fMaxWorkers;
    bool fCannotStart = false;
    std::vector<std::thread> fThreads;
};

// The most --jobs takes: more threads gain nothing, as the work waits on
// the kernel and on the one thread that writes the output and the index.
constexpr unsigned kMaxJobs = 1024;

// The worker threads for --jobs N: N, or for 0 one per core (at least 1).
unsigned jobsFor(unsigned requested);
