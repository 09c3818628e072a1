/*
 * Turns one channel's samples into a reference byte and ADPCM codes by a least-cost search over
 * every decoder state, a step paired with a value. push clamps each sample; the first one seeds
 * the costs and each later one advances them by one time step, leaving tags and edge sources in a
 * ring indexed by time modulo the window. settle walks those back-pointers to the point where the
 * surviving paths meet and gives out the symbols up to it, with forceDecision as the fallback when
 * the ring is full. finish gives out the rest along the cheapest path and pads the last byte. The
 * functions after the class count the padding and pack codes into bytes.
 */
#include "codecs/adpcm8_encoder.h"

#include <algorithm>
#include <limits>

namespace codecs {

namespace {

constexpr std::size_t kSettleEvery = 256;
constexpr std::size_t kLeastWindow = 64;

// A back-pointer's tag is the code and one bit more, set when a code that widens or narrows
// the step came from the step it leads to (the last step stays the last, step 0 stays 0).
// The source step follows from the two, so the tags of the 2.6-bit and 2-bit codings fit in
// four bits, and the ring holds two of them a byte.
unsigned sourceStepOf(const PackedAdpcmRule& rule, unsigned into, unsigned tag) {
    // In the 4-bit coding, tag 5 into step 3 has magnitude 5 and a clear stay bit, so the source
    // is step 2. Tag 21 is the same code with the stay bit (16) set, so the source is step 3
    // itself.
    const unsigned code = tag & ((1U << rule.codeBits) - 1);
    const bool stayed = (tag >> rule.codeBits) != 0;
    const unsigned magnitude = code & ((1U << (rule.codeBits - 1)) - 1);
    if (stayed) {
        return into;
    }
    if (magnitude >= rule.stepUpFrom) {
        // Cannot go below 0: a code that widens the step without staying leads to step 1 or
        // higher.
        return into - 1;
    }
    return magnitude == 0 ? into + 1 : into;
}

// Code bits plus the stay bit: 4 for the 2.6-bit coding and 3 for the 2-bit one fit in half a
// byte, while the 4-bit coding needs 5 and takes a whole byte a tag.
bool packsTwoTags(const PackedAdpcmRule& rule) {
    return rule.codeBits + 1 <= 4;
}

int changeOf(const PackedAdpcmRule& rule, unsigned step, unsigned code) {
    const unsigned signBit = 1U << (rule.codeBits - 1);
    const int delta = packedAdpcmDelta(rule, step, code & (signBit - 1));
    return (code & signBit) != 0 ? -delta : delta;
}

// The codes a position may hold: every code, or those of the 2.6-bit coding's short third
// code, whose two bits stand for a 3-bit code of an even magnitude.
std::vector<unsigned> codesAt(const PackedAdpcmRule& rule, bool shortCode) {
    std::vector<unsigned> codes;
    if (shortCode) {
        // Gives 0, 2, 4 and 6: magnitudes 0 and 2, each with the sign bit clear and set.
        for (unsigned bits = 0; bits < 4; ++bits) {
            codes.push_back(bits << 1);
        }
        return codes;
    }
    for (unsigned code = 0; code < (1U << rule.codeBits); ++code) {
        codes.push_back(code);
    }
    return codes;
}

SearchPlan makePlan(const PackedAdpcmRule& rule, bool shortCode) {
    SearchPlan plan;
    plan.steps = rule.steps;
    const unsigned signBit = 1U << (rule.codeBits - 1);
    for (unsigned step = 0; step < rule.steps; ++step) {
        for (const unsigned code : codesAt(rule, shortCode)) {
            const unsigned magnitude = code & (signBit - 1);
            // A zero change is the same move whatever the sign: the sign-clear code stands.
            if ((code & signBit) != 0 && packedAdpcmDelta(rule, step, magnitude) == 0) {
                // This happens at step 0 with magnitude 0, where the scale of 1 gives 1 × 0 + 1 /
                // 2 = 0 in whole numbers.
                continue;
            }
            const unsigned into = packedAdpcmNextStep(rule, step, magnitude);
            // The stay bit is needed just where two source steps could share a code and a
            // destination. A code of middle magnitude also keeps its step, but it has no second
            // possible source, so its bit stays clear.
            const bool moves = magnitude >= rule.stepUpFrom || magnitude == 0;
            const unsigned stayed = moves && into == step ? 1 : 0;
            plan.into[into][plan.count[into]++] = {
                static_cast<std::uint8_t>(step),
                static_cast<std::uint8_t>(code | (stayed << rule.codeBits)),
                static_cast<std::int16_t>(changeOf(rule, step, code))};
            // One more than the largest change, since a clamp at an edge can gather the cells at
            // distance 0 up to and including that change. For the 4-bit coding the largest is 8 ×
            // 7 + 4 = 60, so the reach is 61.
            plan.reach = std::max(
                plan.reach, 1 + static_cast<unsigned>(packedAdpcmDelta(rule, step, magnitude)));
        }
    }
    return plan;
}

std::int32_t clampSample(std::int32_t sample) {
    return std::clamp(sample, std::int32_t{0}, kAdpcm8InputMax);
}

}  // namespace

Adpcm8Encoder::Adpcm8Encoder(PackedAdpcmKind kind, const Adpcm8EncoderOptions& options)
    : kind_(kind), rule_(packedAdpcmRule(kind)), options_(options) {
    // Needs rule_, which the initializer list has set by now. With the default memory of 2,097,152
    // bytes, the 4-bit coding takes 4 × 256 = 1,024 bytes a step and so gets a window of 2,048.
    // The result is written back to options_, so window() reports the size in use.
    const std::size_t stepBytes = ringBytesPerStep();
    if (options_.window == 0) {
        options_.window = kAdpcm8BackPointerBytes / stepBytes;
    }
    options_.window = std::max(options_.window, kLeastWindow);
    options_.codeStride = std::max(options_.codeStride, 1U);
    plans_ = {makePlan(rule_, false), makePlan(rule_, true)};
    // The cells beside each row's values start out killed, in next_ too, and a search step writes
    // just the values. Its shifted reads past either end of a row therefore find killed states
    // instead of a neighbouring row's costs.
    costs_.assign(rule_.steps * kSearchStride, kKilled);
    next_ = costs_;
    error_.assign(kSearchValues, 0);
    tags_.assign(rule_.steps * kSearchValues, 0);
    backPointers_.assign(options_.window * stepBytes, 0);
    edgeSources_.assign(options_.window * rule_.steps * 2, 0);
    seen_.assign(rule_.steps * kSearchValues, 0);
}

const SearchPlan& Adpcm8Encoder::planAt(std::uint64_t time) const {
    // Time 0 is the reference byte, so the first code belongs to time 1 and `time` must be at
    // least 1. For a right channel with stride 2 and offset 1, times 1, 2 and 3 are the stream's
    // codes 1, 3 and 5, and code 5 is a short third code.
    const std::uint64_t code = options_.codeOffset + options_.codeStride * (time - 1);
    return plans_[kind_ == PackedAdpcmKind::Bits2_6 && code % 3 == 2 ? 1 : 0];
}

void Adpcm8Encoder::fillError(std::int32_t sample) {
    // 256 × (v - x)² less x²/256, which is the same for every state: the least sum of squares
    // on the 8-bit scale, in whole numbers.
    for (std::size_t v = 0; v < kSearchValues; ++v) {
        const auto value = static_cast<std::int32_t>(v);
        // With v up to 255 and the sample clamped to 65535, each result lies between about -16.8
        // and 16.7 million, well within 32 bits. Negative errors are fine, because costs are
        // rebased on the least one.
        error_[v] = kAdpcm8InputOne * value * value - 2 * value * sample;
    }
}

void Adpcm8Encoder::start(std::int32_t sample) {
    fillError(sample);
    // A stream begins at step 0, so the rows of the other steps stay killed and just the first row
    // is given costs.
    std::fill(costs_.begin(), costs_.end(), kKilled);
    const std::int32_t least = *std::min_element(error_.begin(), error_.end());
    for (std::size_t v = 0; v < kSearchValues; ++v) {
        // The cheapest reference value costs 0, and one far from the sample is held at kCostCap.
        costs_[kSearchPad + v] = std::min(error_[v] - least, kCostCap);
    }
    started_ = true;
    anyDecided_ = false;
    now_ = 0;
    decided_ = 0;
}

void Adpcm8Encoder::advance(std::int32_t sample) {
    const std::uint64_t time = now_ + 1;
    // Overwrites the slot of time - window, so the symbol of that time must have been given out
    // already; push sees to it before calling.
    const std::size_t slot = time % options_.window;
    fillError(sample);
    SearchStepData data;
    data.plan = &planAt(time);
    data.costs = costs_.data();
    data.next = next_.data();
    data.error = error_.data();
    data.backPointers = tags_.data();
    data.edgeSources = edgeSources_.data() + slot * rule_.steps * 2;
    data.ring = backPointers_.data() + slot * ringBytesPerStep();
    data.packTwoTags = packsTwoTags(rule_);
    runSearchStep(options_.units, data);
    // The new costs become current, and the old buffer is reused as the next step's output.
    costs_.swap(next_);
    now_ = time;
}

std::size_t Adpcm8Encoder::ringBytesPerStep() const {
    const std::size_t tags = rule_.steps * kSearchValues;
    return packsTwoTags(rule_) ? tags / 2 : tags;
}

unsigned Adpcm8Encoder::tagAt(std::uint64_t time, State state) const {
    const std::size_t cell = state.step * kSearchValues + state.value;
    // Valid just for times 1 and up that are among the last `window` steps; an older slot holds a
    // newer step's tags.
    const std::uint8_t* ring = backPointers_.data() + time % options_.window * ringBytesPerStep();
    if (!packsTwoTags(rule_)) {
        return ring[cell];
    }
    // The first half of the cells sits in the low four bits and the second half in the high four.
    // In the 2.6-bit coding half is 640, so step 3, value 0 (cell 768) is the high part of byte
    // 128.
    const std::size_t half = rule_.steps * kSearchValues / 2;
    return cell < half ? ring[cell] & 0x0FU : static_cast<unsigned>(ring[cell - half] >> 4);
}

Adpcm8Encoder::State Adpcm8Encoder::predecessor(std::uint64_t time, State state) const {
    const std::size_t slot = time % options_.window;
    const unsigned tag = tagAt(time, state);
    const unsigned code = tag & ((1U << rule_.codeBits) - 1);
    const unsigned step = sourceStepOf(rule_, state.step, tag);
    // At 0 and 255 a clamp may have swallowed part of the change, so subtracting it would not give
    // the source value back. The value recorded by the search step is used instead.
    if (state.value == 0 || state.value == kSearchValues - 1) {
        const std::size_t edge = (slot * rule_.steps + state.step) * 2 + (state.value != 0 ? 1 : 0);
        return {step, edgeSources_[edge]};
    }
    // Away from the edges the move can be undone exactly. In the 4-bit coding, step 3, value 100
    // with tag 5 came from step 2, where the change is 4 × 5 + 2 = 22, so from value 78.
    const int value = static_cast<int>(state.value) - changeOf(rule_, step, code);
    return {step, static_cast<unsigned>(value)};
}

void Adpcm8Encoder::emitUpTo(std::uint64_t time, State state, std::vector<std::uint8_t>& symbols) {
    // decided_ is 0 both before anything is given out and when just the reference byte has been,
    // so anyDecided_ tells the two apart.
    const std::uint64_t from = anyDecided_ ? decided_ : 0;
    reversed_.clear();
    for (std::uint64_t t = time; t > from; --t) {
        const unsigned code = tagAt(t, state) & ((1U << rule_.codeBits) - 1);
        reversed_.push_back(static_cast<std::uint8_t>(code));
        state = predecessor(t, state);
    }
    // The walk has reached time 0, whose state value is the reference byte itself. It is pushed
    // last and so comes first once the order is reversed.
    if (!anyDecided_) {
        reversed_.push_back(static_cast<std::uint8_t>(state.value));
    }
    symbols.insert(symbols.end(), reversed_.rbegin(), reversed_.rend());
    decided_ = time;
    anyDecided_ = true;
}

void Adpcm8Encoder::settle(std::vector<std::uint8_t>& symbols) {
    // Follows all surviving states back together, one time step a round, merging those that share
    // a predecessor. Once a single state is left, every path runs through it, so the symbols up to
    // its time can no longer change.
    const std::uint64_t base = anyDecided_ ? decided_ : 0;
    trace_.clear();
    for (std::size_t cell = 0; cell < rule_.steps * kSearchValues; ++cell) {
        const std::size_t step = cell / kSearchValues;
        if (costs_[step * kSearchStride + kSearchPad + cell % kSearchValues] < kKilled) {
            trace_.push_back(static_cast<std::uint16_t>(cell));
        }
    }
    std::uint64_t time = now_;
    while (trace_.size() > 1 && time > base) {
        // A fresh stamp each round marks all earlier entries of seen_ as unmet without clearing
        // the array.
        ++stamp_;
        traceNext_.clear();
        for (const std::uint16_t cell : trace_) {
            const State from = predecessor(time, {cell / 256U, cell % 256U});
            const std::size_t index = from.step * kSearchValues + from.value;
            if (seen_[index] != stamp_) {
                seen_[index] = stamp_;
                traceNext_.push_back(static_cast<std::uint16_t>(index));
            }
        }
        trace_.swap(traceNext_);
        --time;
    }
    // Either the paths still differ at the last decided time, or they meet no later than it; in
    // both cases there is nothing new to give out.
    if (trace_.size() != 1 || (anyDecided_ && time <= decided_)) {
        return;
    }
    report_.longestDisagreement = std::max(report_.longestDisagreement, now_ - time);
    emitUpTo(time, {trace_[0] / 256U, trace_[0] % 256U}, symbols);
}

Adpcm8Encoder::State Adpcm8Encoder::bestState() const {
    std::size_t best = 0;
    std::int32_t least = std::numeric_limits<std::int32_t>::max();
    for (std::size_t cell = 0; cell < rule_.steps * kSearchValues; ++cell) {
        const std::int32_t cost =
            costs_[cell / kSearchValues * kSearchStride + kSearchPad + cell % kSearchValues];
        // Ties go to the lowest step, then the lowest value, so the choice is repeatable.
        if (cost < least) {
            least = cost;
            best = cell;
        }
    }
    return {static_cast<unsigned>(best / kSearchValues), static_cast<unsigned>(best % 256)};
}

void Adpcm8Encoder::forceDecision(std::vector<std::uint8_t>& symbols) {
    const std::uint64_t base = anyDecided_ ? decided_ : 0;
    // Deciding half a window frees that many slots at once, while the newer half stays open to the
    // search. With a window of 2,048 and 1,000 decided, the codes up to time 2,024 are given out.
    const std::uint64_t until = base + options_.window / 2;
    const auto ancestor = [&](State state) {
        for (std::uint64_t t = now_; t > until; --t) {
            state = predecessor(t, state);
        }
        return state;
    };
    // Taken before any state is killed. The cheapest state descends from `kept`, so at least one
    // path survives the loop below.
    const State kept = ancestor(bestState());
    // Every path that does not go through the decided state is dropped, so that whatever path
    // wins later goes on from the codes given out now.
    for (std::size_t cell = 0; cell < rule_.steps * kSearchValues; ++cell) {
        std::int32_t& cost =
            costs_[cell / kSearchValues * kSearchStride + kSearchPad + cell % kSearchValues];
        if (cost < kKilled) {
            const State from = ancestor({static_cast<unsigned>(cell / kSearchValues),
                                         static_cast<unsigned>(cell % kSearchValues)});
            if (from.step != kept.step || from.value != kept.value) {
                cost = kKilled;
            }
        }
    }
    report_.longestDisagreement = std::max(report_.longestDisagreement, now_ - base);
    ++report_.forcedDecisions;
    emitUpTo(until, kept, symbols);
}

void Adpcm8Encoder::push(std::span<const std::int32_t> samples,
                         std::vector<std::uint8_t>& symbols) {
    for (const std::int32_t raw : samples) {
        const std::int32_t sample = clampSample(raw);
        lastSample_ = sample;
        if (!started_) {
            start(sample);
            continue;
        }
        // The coming step would overwrite a slot not yet decided: with a window of 64 and nothing
        // decided past time 0, time 65 falls on the slot of time 1. The exact settle is tried
        // first, and a decision is forced just when that frees too little.
        if (now_ + 1 - (anyDecided_ ? decided_ : 0) > options_.window) {
            settle(symbols);
            if (now_ + 1 - (anyDecided_ ? decided_ : 0) > options_.window) {
                forceDecision(symbols);
            }
        }
        advance(sample);
        // Spreads the cost of tracing back over many samples, yet still lets codes out long before
        // a large ring fills.
        if (now_ % kSettleEvery == 0) {
            settle(symbols);
        }
    }
}

void Adpcm8Encoder::pad(unsigned padding, std::vector<std::uint8_t>& symbols) const {
    // Every combination of the (at most three) codes that fill the byte, the one whose values
    // come nearest the last sample kept.
    std::vector<std::vector<unsigned>> choices;
    for (unsigned k = 0; k < padding; ++k) {
        // The padding codes take the times after the last sample, so planAt also tells which of
        // them is a short third code.
        choices.push_back(codesAt(rule_, &planAt(now_ + 1 + k) == &plans_[1]));
    }
    std::size_t combinations = 1;
    for (const auto& codes : choices) {
        combinations *= codes.size();
    }
    const State last = bestState();
    std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
    std::vector<unsigned> best(padding, 0);
    std::vector<unsigned> trial(padding, 0);
    for (std::size_t combination = 0; combination < combinations; ++combination) {
        PackedAdpcmChannel channel{static_cast<int>(last.value), last.step};
        std::int64_t error = 0;
        std::size_t rest = combination;
        for (unsigned k = 0; k < padding; ++k) {
            // Reads the combination as a number with one digit per position. With 8 and then 4
            // choices, combination 13 gives index 13 % 8 = 5 and then index 1, which are codes 5
            // and 2.
            trial[k] = choices[k][rest % choices[k].size()];
            rest /= choices[k].size();
            // Runs the decoder itself, so clamping and step changes carry over from one padding
            // code to the next. The square of a miss can pass 32 bits, hence the 64-bit sum.
            const std::int64_t miss =
                kAdpcm8InputOne * std::int64_t{decodePackedAdpcmCode(kind_, channel, trial[k])} -
                lastSample_;
            error += miss * miss;
        }
        if (error < bestError) {
            bestError = error;
            best = trial;
        }
    }
    symbols.insert(symbols.end(), best.begin(), best.end());
}

void Adpcm8Encoder::finish(unsigned padding, std::vector<std::uint8_t>& symbols) {
    if (!started_) {
        return;
    }
    const State last = bestState();
    // Skipped when the last settle already reached the newest sample. The best state can be used
    // as it is, since the surviving paths all go through what was given out.
    if (!anyDecided_ || now_ > decided_) {
        emitUpTo(now_, last, symbols);
    }
    pad(padding, symbols);
    // The next push then calls start, which resets the times and costs; the report keeps adding up
    // across sounds.
    started_ = false;
}

unsigned packedAdpcmPadding(PackedAdpcmKind kind, std::uint64_t samples) {
    // The first sample is the reference byte and takes no code. Returning here also keeps samples
    // - 1 from wrapping around at 0.
    if (samples <= 1) {
        return 0;
    }
    const unsigned perByte = packedAdpcmSamplesPerByte(kind);
    // Nine samples of the 2.6-bit coding make 8 codes; 8 % 3 = 2, so one more code fills the byte.
    const auto rest = static_cast<unsigned>((samples - 1) % perByte);
    return rest == 0 ? 0 : perByte - rest;
}

void packPackedAdpcmCode(PackedAdpcmPacker& packer, unsigned code, std::vector<std::uint8_t>& out) {
    const unsigned perByte = packedAdpcmSamplesPerByte(packer.kind);
    switch (packer.kind) {
        case PackedAdpcmKind::Bits4:
            packer.byte |= (code & 0x0FU) << (4 - 4 * packer.filled);
            break;
        case PackedAdpcmKind::Bits2_6:
            // The first two codes are shifted by 5 and 2, and the third drops its low bit, which
            // is 0 in a short code. Codes 5, 3 and 6 give 160 + 12 + 3 = 175.
            packer.byte |=
                packer.filled < 2 ? (code & 0x07U) << (5 - 3 * packer.filled) : (code >> 1) & 0x03U;
            break;
        case PackedAdpcmKind::Bits2:
            packer.byte |= (code & 0x03U) << (6 - 2 * packer.filled);
            break;
    }
    // An unfinished byte stays in the packer between calls and is not written, so a stream needs
    // its padding codes for the last byte to come out.
    if (++packer.filled == perByte) {
        out.push_back(static_cast<std::uint8_t>(packer.byte));
        packer.filled = 0;
        packer.byte = 0;
    }
}

}  // namespace codecs
