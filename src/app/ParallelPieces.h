#pragma once
// Work on a long sales list cut into pieces that run side by side, one per processor: the
// invoice file and the checks before it. Each piece writes only its own results.

#include <cstddef>
#include <functional>

namespace tessaly {

// How many pieces `items` are worth: one per `perPiece` items, at most one per processor and
// never more than four; 1 for a short list.
size_t PieceCount(size_t items, size_t perPiece);

// Runs work(k) for k = 0 .. count - 1: piece 0 on the calling thread, every other one on a
// thread of its own (on the calling thread too where no thread can be started). Returns when
// every piece has ended; when pieces threw, the exception of the first of them is rethrown.
void RunPieces(size_t count, const std::function<void(size_t)>& work);

} // namespace tessaly
