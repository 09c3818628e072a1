#pragma once
// The seed corpus of both fuzz targets: small WAVE files of every row of the VOC writer's
// decision table and its refusals, and small VOC files with every block type, loops, silence
// and the rate rules, each behind the byte that picks the switches of the run (the fuzz
// targets' first byte); and files of every kind named for what they hold.

#include <string>
#include <vector>

#include "tools/signals.h"

namespace tools {

struct Seed {
    std::string name;
    Bytes bytes;  // the switch byte, then the file
};

struct SeedCorpus {
    std::vector<Seed> sonblok;  // WAVE files
    std::vector<Seed> sonriff;  // VOC files
    // VOC files of loops whose bodies write little or nothing, for runs without the read
    // budget that look for inputs costing time without output
    std::vector<Seed> loops;
};

SeedCorpus seedCorpus();

}  // namespace tools
