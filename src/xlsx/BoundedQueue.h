#pragma once
// The hand-over between a thread that works ahead and the thread that uses its work: a fixed
// ring of N slots. The producer fills the slots in ring order and hands each over; the consumer
// takes them in the same order and gives each back when done with it. The producer waits while
// all slots are handed over, the consumer while none is. A slot's contents are touched only by
// the side that holds it, so only the hand-overs take the lock. Internal to the XLSX reader.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>

namespace tessaly {

template <class Slot, size_t N>
class TBoundedQueue {
public:
    // ---- Producer ----
    // The next slot to fill; waits while none is free. nullptr once the consumer has stopped.
    Slot* NextFree() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return stopped_ || filled_ - taken_ < N; });
        return stopped_ ? nullptr : &slots_[filled_ % N];
    }
    // Hands the slot from NextFree over; `last`: nothing follows it.
    void Push(bool last) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++filled_;
            ended_ = ended_ || last;
        }
        changed_.notify_all();
    }
    // Nothing more follows: the consumer meets the end, or `failure`, after the slots handed over.
    void End(std::exception_ptr failure = nullptr) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            failure_ = std::move(failure);
            ended_ = true;
        }
        changed_.notify_all();
    }

    // ---- Consumer ----
    // The next slot handed over; waits while there is none. nullptr when nothing more comes.
    Slot* Front() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return filled_ > taken_ || ended_; });
        return filled_ > taken_ ? &slots_[taken_ % N] : nullptr;
    }
    // Gives the slot from Front back to the producer.
    void Pop() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++taken_;
        }
        changed_.notify_all();
    }
    // The producer's failure, once Front has returned nullptr (empty when it ended well).
    std::exception_ptr Failure() {
        std::lock_guard<std::mutex> guard(lock_);
        return failure_;
    }
    // The producer gets no more slots: it ends at its next NextFree.
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    Slot slots_[N];
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t filled_ = 0;   // slots handed over so far; filled_ - taken_ wait to be taken
    uint64_t taken_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

} // namespace tessaly
