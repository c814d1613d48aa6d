/*
 * Checks that RunPieces runs every piece exactly once even when some throw, then rethrows the
 * failure of the lowest failing index, and that PieceCount keeps short lists in one piece.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "app/ParallelPieces.h"

using namespace tessaly;

TEST(ParallelPieces, EveryPieceRunsAndTheFirstFailureIsRethrown) {
    // Atomic counters, because the pieces may run concurrently; each must end at exactly one.
    std::vector<std::atomic<int>> runs(4);
    const auto work = [&](size_t k) {
        ++runs[k];
        if (k == 1 || k == 3) throw std::runtime_error("piece " + std::to_string(k));
    };
    try {
        RunPieces(4, work);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "piece 1");
    }
    for (const auto& count : runs) EXPECT_EQ(count, 1);
}

TEST(ParallelPieces, ShortListsStayInOnePiece) {
    EXPECT_EQ(PieceCount(0, 4096), 1u);
    EXPECT_EQ(PieceCount(4095, 4096), 1u);
    EXPECT_GE(PieceCount(1000000, 4096), 1u);
    EXPECT_LE(PieceCount(1000000, 4096), 4u);
}
