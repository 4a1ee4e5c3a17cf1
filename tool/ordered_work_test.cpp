// The ordered work queue: deliveries in the order added whatever order the
// work ends in, one key at work at a time, the window, and the workers'
// signals.
#include "tool/ordered_work.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A few hundred microseconds at most, different for each item, so that
// later items often end first.
void workFor(int item)
{
    std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 300));
}

}  // namespace

TEST(OrderedWork, DeliveriesComeInTheOrderAddedOnTheAddingThread)
{
    for (auto [workers, window] : {std::pair<unsigned, size_t>{4, 16}, {8, 3}, {2, 1}}) {
        std::vector<int> delivered;
        std::atomic<int> onOtherThreads{0};
        std::thread::id adder = std::this_thread::get_id();
        {
            OrderedWork work(workers, window);
            EXPECT_EQ(work.Workers(), 0u);
            for (int item = 0; item < 400; item++) {
                work.Add([&, item] {
                    workFor(item);
                    if (std::this_thread::get_id() != adder)
                        onOtherThreads++;
                }, [&, item] {
                    EXPECT_EQ(std::this_thread::get_id(), adder);
                    delivered.push_back(item);
                }, {});
            }
            work.Finish();
            EXPECT_EQ(delivered.size(), 400u);
            EXPECT_GE(work.Workers(), 1u);
            EXPECT_LE(work.Workers(), std::min<size_t>(workers, window));
        }
        for (int item = 0; item < 400; item++)
            ASSERT_EQ(delivered[static_cast<size_t>(item)], item) << workers;
        EXPECT_EQ(onOtherThreads, 400);
    }
}

// Items without work (messages) keep their place, and what is left is
// delivered when the queue goes.
TEST(OrderedWork, ItemsWithoutWorkKeepTheirPlace)
{
    std::vector<int> delivered;
    {
        OrderedWork work(3, 8);
        for (int item = 0; item < 100; item++) {
            std::function<void()> job;
            if (item % 3 != 0)
                job = [item] { workFor(item); };
            work.Add(job, [&, item] { delivered.push_back(item); }, {});
        }
    }
    ASSERT_EQ(delivered.size(), 100u);
    for (int item = 0; item < 100; item++)
        EXPECT_EQ(delivered[static_cast<size_t>(item)], item);
}

// Two names of one file: never worked on at once, and in the order added,
// whatever order their keys are found in.
TEST(OrderedWork, ItemsOfOneKeyWorkOneAfterTheOther)
{
    std::mutex mutex;
    std::set<uint64_t> atWork;
    std::vector<std::vector<int>> order(4);
    bool overlapped = false;
    {
        OrderedWork work(8, 32);
        for (int item = 0; item < 300; item++) {
            uint64_t inode = static_cast<uint64_t>(item % 4);
            work.Add([&, item, inode] {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    overlapped = overlapped || !atWork.insert(inode).second;
                    order[inode].push_back(item);
                }
                workFor(item);
                std::lock_guard<std::mutex> lock(mutex);
                atWork.erase(inode);
            }, {}, [item, inode] {
                // Keys are found on the workers, some later than others.
                workFor(item * 3);
                return std::optional<work_key>(work_key{7, inode, true});
            });
        }
    }
    EXPECT_FALSE(overlapped);
    for (uint64_t inode = 0; inode < 4; inode++) {
        EXPECT_EQ(order[inode].size(), 75u);
        for (size_t i = 1; i < order[inode].size(); i++)
            EXPECT_LT(order[inode][i - 1], order[inode][i]);
    }
}

TEST(OrderedWork, NoMoreThanTheWindowIsInFlight)
{
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    OrderedWork work(6, 5);
    for (int item = 0; item < 200; item++) {
        int now = ++inFlight;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        work.Add([item] { workFor(item); }, [&] { inFlight--; }, {});
    }
    work.Finish();
    EXPECT_EQ(inFlight, 0);
    // The item being added counts until Add returns with it in the window.
    EXPECT_LE(most, 6);
}

// A signal sent to the process reaches the thread that added the work,
// which handles the stop signals; a worker never sees it.
TEST(OrderedWork, WorkersTakeNoSignals)
{
    std::atomic<int> blocked{0};
    OrderedWork work(4, 8);
    for (int item = 0; item < 16; item++) {
        work.Add([&] {
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            if (sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1
                && sigismember(&mask, SIGPIPE) == 1 && sigismember(&mask, SIGSEGV) == 0)
                blocked++;
        }, {}, {});
    }
    work.Finish();
    EXPECT_EQ(blocked, 16);
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

TEST(OrderedWork, JobsZeroIsOnePerCore)
{
    EXPECT_EQ(jobsFor(0), std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(jobsFor(1), 1u);
    EXPECT_EQ(jobsFor(8), 8u);
}
