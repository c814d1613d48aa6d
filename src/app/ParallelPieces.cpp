/*
 * Cuts a list into at most four pieces and runs them concurrently. RunPieces gives each piece its
 * own exception slot, joins every thread, then rethrows the lowest-numbered piece's failure.
 */
#include "app/ParallelPieces.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaly {

size_t PieceCount(size_t items, size_t perPiece) {
    // A reported count of 0 counts as one processor; 2500 items at 1000 per piece on eight
    // processors give 2 pieces.
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(items / std::max<size_t>(perPiece, 1), 1, std::min<size_t>(processors, 4));
}

void RunPieces(size_t count, const std::function<void(size_t)>& work) {
    std::vector<std::exception_ptr> errors(count);
    const auto run = [&](size_t k) {
        try {
            work(k);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        std::vector<size_t> here;   // pieces no thread could be started for
        for (size_t k = 1; k < count; ++k) {
            try {
                helpers.emplace_back(run, k);
            } catch (const std::system_error&) {
                here.push_back(k);
            }
        }
        if (count > 0) run(0);
        for (const size_t k : here) run(k);
    }   // the helpers are joined here
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

} // namespace tessaly
