#include "codecs/adpcm8_search.h"

#include <algorithm>

namespace codecs {

namespace {

// The least cost among the first k + 1 cells of each row (low) and among its last k + 1
// (high), for k below the plan's reach: the states a clamp at 0 or at 255 gathers.
struct EdgeCosts {
    std::int32_t low[kSearchMostSteps][kEdgeReach];
    std::int32_t high[kSearchMostSteps][kEdgeReach];
};

[[gnu::always_inline]] inline void edgeCosts(const SearchStepData& data, EdgeCosts& edges) {
    const SearchPlan& plan = *data.plan;
    for (unsigned step = 0; step < plan.steps; ++step) {
        const std::int32_t* row = data.costs + step * kSearchStride + kSearchPad;
        std::int32_t low = row[0];
        std::int32_t high = row[kSearchValues - 1];
        for (unsigned k = 0; k < plan.reach; ++k) {
            low = std::min(low, row[k]);
            high = std::min(high, row[kSearchValues - 1 - k]);
            edges.low[step][k] = low;
            edges.high[step][k] = high;
        }
    }
}

// The value of a row, among the first `reach` cells (or the last), that holds `cost`.
[[gnu::always_inline]] inline std::uint8_t edgeSource(const std::int32_t* row, std::size_t reach,
                                                      std::int32_t cost, bool fromTop) {
    for (std::size_t k = 0; k < reach; ++k) {
        const std::size_t v = fromTop ? kSearchValues - 1 - k : k;
        if (row[v] == cost) {
            return static_cast<std::uint8_t>(v);
        }
    }
    return 0;
}

// The values 0 and 255 gather every state that a clamp moves there; the shifted loads of the
// rows see only the one state that lands there unclamped, so both are worked out again here
// from the edge costs, and the value each came from is kept for the way back.
[[gnu::always_inline]] inline void settleEdges(const SearchStepData& data, const EdgeCosts& edges,
                                               unsigned into, std::int32_t* best,
                                               std::int32_t* tag) {
    const SearchPlan& plan = *data.plan;
    std::int32_t low = kKilled;
    std::int32_t high = kKilled;
    const SearchMove* lowMove = nullptr;
    const SearchMove* highMove = nullptr;
    for (unsigned k = 0; k < plan.count[into]; ++k) {
        const SearchMove& move = plan.into[into][k];
        if (move.change <= 0 && edges.low[move.sourceStep][-move.change] < low) {
            low = edges.low[move.sourceStep][-move.change];
            lowMove = &move;
        }
        if (move.change >= 0 && edges.high[move.sourceStep][move.change] < high) {
            high = edges.high[move.sourceStep][move.change];
            highMove = &move;
        }
    }
    best[0] = low;
    best[kSearchValues - 1] = high;
    tag[0] = lowMove != nullptr ? lowMove->tag : 0;
    tag[kSearchValues - 1] = highMove != nullptr ? highMove->tag : 0;
    const auto rowOf = [&](const SearchMove* move) {
        return data.costs + move->sourceStep * kSearchStride + kSearchPad;
    };
    data.edgeSources[2 * into] =
        lowMove != nullptr
            ? edgeSource(rowOf(lowMove), static_cast<std::size_t>(1 - lowMove->change), low, false)
            : 0;
    data.edgeSources[2 * into + 1] =
        highMove != nullptr ? edgeSource(rowOf(highMove),
                                         static_cast<std::size_t>(1 + highMove->change), high, true)
                            : 0;
}

// Takes the better of each value's best way in so far and the way in from `source` (the cells
// a move brings to each value). Ties keep the way found first.
[[gnu::always_inline]] inline void relax(const std::int32_t* __restrict source,
                                         std::int32_t* __restrict best,
                                         std::int32_t* __restrict tag, std::int32_t moveTag) {
    for (std::size_t v = 0; v < kSearchValues; ++v) {
        const std::int32_t cost = source[v];
        const bool better = cost < best[v];
        best[v] = better ? cost : best[v];
        tag[v] = better ? moveTag : tag[v];
    }
}

// Adds the sample's errors to the best ways in and keeps the back-pointers; gives the least cost.
[[gnu::always_inline]] inline std::int32_t store(const std::int32_t* __restrict best,
                                                 const std::int32_t* __restrict tag,
                                                 const std::int32_t* __restrict error,
                                                 std::int32_t* __restrict row,
                                                 std::uint8_t* __restrict pointers) {
    std::int32_t least = kKilled;
    for (std::size_t v = 0; v < kSearchValues; ++v) {
        const std::int32_t cost = best[v] + error[v];
        row[v] = cost;
        least = cost < least ? cost : least;
        pointers[v] = static_cast<std::uint8_t>(tag[v]);
    }
    return least;
}

[[gnu::always_inline]] inline void rebase(std::int32_t* __restrict row, std::int32_t least) {
    for (std::size_t v = 0; v < kSearchValues; ++v) {
        const std::int32_t cost = row[v] - least;
        row[v] = cost < kCostCap ? cost : kKilled;
    }
}

[[gnu::always_inline]] inline void keep(const std::uint8_t* __restrict tags,
                                        std::uint8_t* __restrict ring, std::size_t count,
                                        bool packTwo) {
    if (!packTwo) {
        std::copy(tags, tags + count, ring);
        return;
    }
    const std::size_t half = count / 2;
    for (std::size_t i = 0; i < half; ++i) {
        ring[i] = static_cast<std::uint8_t>(tags[i] | (tags[half + i] << 4));
    }
}

// The step as plain loops over the 256 values of a row, which the compiler turns into vector
// code for whichever units the function that inlines this is built for. Ties go to the move
// listed first, whatever the units, so that every build finds the same codes.
[[gnu::always_inline]] inline void searchStep(const SearchStepData& data) {
    const SearchPlan& plan = *data.plan;
    alignas(64) std::int32_t best[kSearchValues];
    alignas(64) std::int32_t tag[kSearchValues];
    std::int32_t least = kKilled;
    EdgeCosts edges;
    edgeCosts(data, edges);
    for (unsigned into = 0; into < plan.steps; ++into) {
        std::fill(best, best + kSearchValues, kKilled);
        std::fill(tag, tag + kSearchValues, 0);
        for (unsigned k = 0; k < plan.count[into]; ++k) {
            const SearchMove& move = plan.into[into][k];
            relax(data.costs + move.sourceStep * kSearchStride + kSearchPad - move.change, best,
                  tag, move.tag);
        }
        settleEdges(data, edges, into, best, tag);
        const std::int32_t rowLeast =
            store(best, tag, data.error, data.next + into * kSearchStride + kSearchPad,
                  data.backPointers + into * kSearchValues);
        least = rowLeast < least ? rowLeast : least;
    }
    for (unsigned into = 0; into < plan.steps; ++into) {
        rebase(data.next + into * kSearchStride + kSearchPad, least);
    }
    keep(data.backPointers, data.ring, plan.steps * kSearchValues, data.packTwoTags);
}

void searchStepPlain(const SearchStepData& data) {
    searchStep(data);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void searchStepAvx2(const SearchStepData& data) {
    searchStep(data);
}

[[gnu::target("avx512f,avx512bw,avx512vl")]] void searchStepAvx512(const SearchStepData& data) {
    searchStep(data);
}
#endif

}  // namespace

VectorUnits availableVectorUnits() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl")) {
        return VectorUnits::Avx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return VectorUnits::Avx2;
    }
#endif
    return VectorUnits::Plain;
}

const char* vectorUnitsName(VectorUnits units) {
    switch (units) {
        case VectorUnits::Avx2:
            return "avx2";
        case VectorUnits::Avx512:
            return "avx512";
        case VectorUnits::Plain:
            break;
    }
    return "plain";
}

void runSearchStep(VectorUnits units, const SearchStepData& data) {
#if defined(__x86_64__)
    // Units the processor lacks fall back to the widest it has, so a caller's choice can
    // never run an instruction the processor does not know.
    static const VectorUnits available = availableVectorUnits();
    const VectorUnits use = units > available ? available : units;
    if (use == VectorUnits::Avx512) {
        searchStepAvx512(data);
        return;
    }
    if (use == VectorUnits::Avx2) {
        searchStepAvx2(data);
        return;
    }
#else
    static_cast<void>(units);
#endif
    searchStepPlain(data);
}

}  // namespace codecs
