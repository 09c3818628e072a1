#pragma once
// One time step of the encoder's search over every state of an 8-bit ADPCM channel, in plain
// code that the compiler vectorizes, built once for each kind of vector units the processor
// may have and picked at run time.
//
// The states of a time step are the value v (0..255) and the step s; the cost of a state is the
// least sum of squared errors of a code sequence that ends in it, less the least of all (so the
// best state costs 0). Costs sit in rows of kSearchStride, one per step, with kSearchPad cells
// on either side that always hold kKilled, so that a shifted load past the ends of a row reads
// a state that does not exist.

#include <array>
#include <cstddef>
#include <cstdint>

namespace codecs {

/// The vector units the search runs on.
enum class VectorUnits : std::uint8_t {
    Plain,  // what every x86-64 processor has, or the portable loop elsewhere
    Avx2,
    Avx512,
};

/// The widest vector units this processor has.
VectorUnits availableVectorUnits();

/// "plain", "avx2" or "avx512".
const char* vectorUnitsName(VectorUnits units);

inline constexpr std::size_t kSearchPad = 64;
inline constexpr std::size_t kSearchValues = 256;
inline constexpr std::size_t kSearchStride = kSearchPad + kSearchValues + kSearchPad;
inline constexpr std::size_t kSearchMostSteps = 6;
inline constexpr std::size_t kSearchMostMoves = 16 * kSearchMostSteps;

/// The cost of a state that does not exist: out of the rows, a step that a stream has not
/// reached, or a state whose path the search has dropped.
inline constexpr std::int32_t kKilled = 1 << 30;
/// States that fall this far behind the best are dropped: 32 samples of the largest error
/// (65535² / 256). In every coding the best state reaches every state in exactly k samples for
/// some k of at most 16, at less cost than that, so a state so far behind cannot lie on the best
/// path; and the sums stay within 32 bits. Without
/// the bound, states far from the signal would keep paths of their own that never meet the
/// others', and no code could be given out.
inline constexpr std::int32_t kCostCap = 1 << 29;

/// One way into a state of step `into`: from step `sourceStep` by a code whose value change is
/// `change`. `tag` is what the back-pointer records (see the encoder): the code and one bit.
struct SearchMove {
    std::uint8_t sourceStep = 0;
    std::uint8_t tag = 0;
    std::int16_t change = 0;
};

/// The moves into each step at one code position.
struct SearchPlan {
    unsigned steps = 0;
    std::array<std::array<SearchMove, kSearchMostMoves>, kSearchMostSteps> into{};
    std::array<unsigned, kSearchMostSteps> count{};
    /// The largest |change| of the moves, and one: how far into a row the clamps reach.
    unsigned reach = 1;
};

/// The most cells a clamp at 0 or 255 gathers into one state: the largest Δ and one.
inline constexpr std::size_t kEdgeReach = kSearchPad;

/// What one time step reads and writes.
struct SearchStepData {
    const SearchPlan* plan = nullptr;
    const std::int32_t* costs = nullptr;   // plan->steps rows before the step
    std::int32_t* next = nullptr;          // plan->steps rows after it
    const std::int32_t* error = nullptr;   // kSearchValues: each value's error at this sample
    std::uint8_t* backPointers = nullptr;  // plan->steps × kSearchValues tags
    /// Where the tags are kept: a copy of them, or with `packTwoTags` two a byte (the tag of
    /// cell i in the low four bits of byte i, that of cell i + half in the high ones).
    std::uint8_t* ring = nullptr;
    bool packTwoTags = false;
    std::uint8_t* edgeSources = nullptr;  // plan->steps × 2: the source value of v = 0 and 255
};

/// Runs one time step on `units`: every state's best way in, its cost with the sample's error
/// added, then every cost less the least; states kCostCap or more behind become kKilled.
void runSearchStep(VectorUnits units, const SearchStepData& data);

}  // namespace codecs
