/*
 * Turns a choice byte into a sonconv command line and runs it over a memory storage. A target
 * calls startRun, adds its own options, then calls finishConversion, except for --info, which
 * startRun completes. The input and output stay placeholders until runSonconvOn replaces them, so
 * the builders need not know the real paths.
 */
#include "tests/fuzz/fuzz_sonconv.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sonconv/sonconv.h"
#include "storage/fault_storage.h"
#include "storage/storage_memory.h"
#include "tests/fuzz/cpu_limit.h"

namespace fuzzing {

void runSonconvOn(const SonconvRun& run, const std::uint8_t* data, std::size_t size) {
    storage::MemoryStorage memory;
    // Nobody reads the messages and what goes to standard output but its size counts.
    memory.dropStreams();
    const std::string inputPath = "/in";
    const std::string outputPath = "/out";
    if (run.inputFromPipe) {
        memory.setInput(std::string(data, data + size));
    } else if (!memory.writeFile(inputPath, std::vector<std::uint8_t>(data, data + size))) {
        std::fprintf(stderr, "fuzz_sonconv: the input file cannot be made\n");
        std::abort();
    }
    std::vector<std::string> arguments;
    for (const std::string& argument : run.arguments) {
        // Only a whole argument equal to a placeholder is replaced. With a pipe, "-t wav @in @out"
        // becomes "-t wav - /out".
        if (argument == kInputName) {
            arguments.push_back(run.inputFromPipe ? "-" : inputPath);
        } else if (argument == kOutputName) {
            arguments.push_back(outputPath);
        } else {
            arguments.push_back(argument);
        }
    }
    storage::FaultPlan limit;
    limit.outputLimit = kSonconvOutputLimit;
    // The input went straight into the inner storage above, so it uses up none of this output
    // limit.
    storage::FaultStorage limited(memory, limit);
    const CpuLimit cpu("sonconv");
    const int status = sonconv::runSonconv(arguments, limited);
    if (status != 0 && status != 1) {
        std::fprintf(stderr,
                     "fuzz_sonconv: exit status %d, which sonconv never defines here:", status);
        for (const std::string& argument : arguments) {
            std::fprintf(stderr, " %s", argument.c_str());
        }
        std::fprintf(stderr, "\n");
        std::abort();
    }
}

SonconvWork workFor(std::uint8_t choice) {
    // The mask gives 0 to 3, matching the enumerators in their order: 0x47 & 3 is 3, Info.
    // Reordering them would change what existing inputs run.
    return static_cast<SonconvWork>(choice & 3);
}

SonconvRun startRun(std::uint8_t choice) {
    SonconvRun run;
    run.inputFromPipe = (choice & 0x80) != 0;
    // This list is already complete; finishConversion would add -t and an output to it.
    if (workFor(choice) == SonconvWork::Info) {
        run.arguments = {"--info"};
        if ((choice & 0x40) == 0) {
            run.arguments.push_back("--json");
        }
        run.arguments.push_back(kInputName);
        return run;
    }
    run.arguments = {"-q", "-y"};
    return run;
}

void finishConversion(SonconvRun& run, SonconvWork work, const char* otherKind,
                      const char* ownKind) {
    // Info is not handled here and would count as the other kind.
    const char* kind = work == SonconvWork::SameKind ? ownKind : otherKind;
    const char* output = work == SonconvWork::OtherKindToStdout ? "-" : kOutputName;
    run.arguments.insert(run.arguments.end(), {"-t", kind, kInputName, output});
}

}  // namespace fuzzing
