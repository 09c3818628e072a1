/*
 * Converts a list of inputs into one output directory, in stages that each finish before the next
 * begins. Gatherer turns operands into jobs, sharedOutput refuses colliding outputs,
 * makeDirectories creates the parents, settleExisting drops jobs whose output must stay, and the
 * rest run in this process or in forked children. One Tally passes through the gathering, the
 * settling and the conversions and decides the summary and the exit status. A collision or a
 * directory that cannot be made ends the run before any conversion.
 */
#include "sonconv/batch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "base/ascii.h"
#include "formats/voc.h"
#include "sonconv/read/sound_reader.h"
#include "sonconv/report/messages.h"

namespace sonconv {

namespace {

// `output` already holds the output directory and the new extension. `replace` becomes true only
// after the user agreed to overwrite, and optionsOf turns it into `yes` for that one job.
struct Job {
    std::string input;
    std::string output;
    bool replace = false;
};

struct Tally {
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
};

// The kind of a file by its content; empty when it is neither (or cannot be read).
std::optional<FileKind> kindOfContent(storage::Storage& storage, storage::DirectoryHandle here,
                                      const std::string& path) {
    const storage::Handle handle = storage.openFile(here, path, storage::OpenMode::Read);
    if (handle == storage::kNoHandle) {
        return std::nullopt;
    }
    std::array<std::uint8_t, formats::kVocHeaderSize> head{};
    std::size_t got = 0;
    // A read may return fewer bytes than asked, so it repeats until the header is full or the file
    // ends; what a shorter file gave is still passed on.
    while (got < head.size()) {
        const long n = storage.read(handle, std::span(head).subspan(got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    storage.close(handle);
    return detectKind(std::span<const std::uint8_t>(head).first(got));
}

bool namedAsSound(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    return base::equalsIgnoringCase(extension, "wav") ||
           base::equalsIgnoringCase(extension, "wave") ||
           base::equalsIgnoringCase(extension, "voc");
}

// Cuts at the last dot, so "a.b.wav" becomes "a.b.voc"; a name whose only dot comes first is kept
// whole, and ".wav" becomes ".wav.voc" rather than a bare extension.
std::string withExtension(const std::string& name, FileKind kind) {
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return stem + (kind == FileKind::Wave ? ".wav" : ".voc");
}

std::string lastPart(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Collects jobs in the order of the operands; a failure is counted and reported while the
// gathering goes on. It holds references, so the options, storage, diagnostics and tally must
// outlive it.
class Gatherer {
  public:
    Gatherer(const Options& options, storage::Storage& storage, Diagnostics& diagnostics,
             Tally& tally)
        : options_(options), storage_(storage), diagnostics_(diagnostics), tally_(tally) {
        here_ = storage_.openDirectory(storage::kNoDirectory, ".");
    }
    ~Gatherer() { storage_.closeDirectory(here_); }
    // A copy would close `here_` a second time.
    Gatherer(const Gatherer&) = delete;
    Gatherer& operator=(const Gatherer&) = delete;

    // An operand: a file, or with -R a directory walked.
    void operand(const std::string& path) {
        // Links are followed for an operand, so a link to a directory that the user names is
        // walked, unlike the links that walk meets.
        const storage::EntryStatus status = storage_.status(here_, path, storage::FollowLinks::Yes);
        if (status.kind == storage::EntryKind::Directory) {
            if (!options_.recursive) {
                fail(path, std::strerror(EISDIR) + std::string(" (give -R to walk it)"));
                return;
            }
            walk(path, lastPart(path));
            return;
        }
        if (status.kind == storage::EntryKind::Missing) {
            fail(path, std::strerror(ENOENT));
            return;
        }
        file(path, lastPart(path), true);
    }

    std::vector<Job> take() { return std::move(jobs_); }

  private:
    void fail(const std::string& path, const std::string& why) {
        ++tally_.failed;
        diagnostics_.error(messageText(Message::FileSystemError, {path, why}));
    }

    // A file at `path`, whose output is `relative` under DIR with the other extension. An
    // operand named by the user is taken whatever its name; in a walked directory only files
    // named as sound count when their content is not.
    void file(const std::string& path, const std::string& relative, bool named) {
        const std::optional<FileKind> kind = kindOfContent(storage_, here_, path);
        if (!kind) {
            if (named || namedAsSound(path)) {
                ++tally_.failed;
                diagnostics_.error(path + ": " + messageText(Message::NeitherKind));
            } else {
                ++tally_.skipped;
            }
            return;
        }
        // An explicit type holds for inputs of both kinds, so a WAVE file may become a WAVE file;
        // otherwise the output is the other kind.
        const FileKind outputKind =
            options_.type ? *options_.type
                          : (*kind == FileKind::Wave ? FileKind::Voc : FileKind::Wave);
        jobs_.push_back({path, options_.outputDir + "/" + withExtension(relative, outputKind)});
    }

    // The entries of a directory in sorted order; links to directories are not followed.
    void walk(const std::string& path, const std::string& relative) {
        const storage::DirectoryHandle directory = storage_.openDirectory(here_, path);
        const auto names = storage_.listDirectory(directory);
        // Closed before the recursion below, so a deep tree does not hold one open directory per
        // level.
        storage_.closeDirectory(directory);
        if (!names) {
            fail(path, std::strerror(storage_.lastError() != 0 ? storage_.lastError() : EIO));
            return;
        }
        std::vector<std::string> sorted = *names;
        // A directory lists its entries in no fixed order; sorting makes the questions, messages
        // and jobs come in the same order on every run.
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& name : sorted) {
            const std::string entry = path + "/" + name;
            const storage::EntryStatus status =
                storage_.status(here_, entry, storage::FollowLinks::No);
            if (status.kind == storage::EntryKind::Directory) {
                walk(entry, relative + "/" + name);
            } else if (status.kind == storage::EntryKind::Regular) {
                file(entry, relative + "/" + name, false);
            } else {
                ++tally_.skipped;
            }
        }
    }

    const Options& options_;
    storage::Storage& storage_;
    Diagnostics& diagnostics_;
    Tally& tally_;
    storage::DirectoryHandle here_ = storage::kNoDirectory;
    std::vector<Job> jobs_;
};

// Two inputs that would write one output: the message naming both, or empty.
std::string sharedOutput(const std::vector<Job>& jobs) {
    // The pointers lead into `jobs`, which does not change here. With "x/a.wav" and "y/a.wav" as
    // operands and no type set, both outputs are "a.voc" under the output directory, and the
    // message names the two inputs.
    std::map<std::string, const Job*> seen;
    for (const Job& job : jobs) {
        const auto [at, fresh] = seen.emplace(job.output, &job);
        if (!fresh) {
            return messageText(Message::SharedOutput, {job.output, at->second->input, job.input});
        }
    }
    return {};
}

// The directories of every output, made as `mkdir -p` makes them.
bool makeDirectories(const std::vector<Job>& jobs, storage::Storage& storage,
                     Diagnostics& diagnostics) {
    const storage::DirectoryHandle here = storage.openDirectory(storage::kNoDirectory, ".");
    bool made = true;
    for (const Job& job : jobs) {
        // For "out/set/a.voc" the slashes at 3 and 7 give "out" and then "out/set", parents first.
        // The search starts at 1 so that the leading slash of an absolute path yields no empty
        // name.
        for (std::size_t slash = job.output.find('/', 1); made && slash != std::string::npos;
             slash = job.output.find('/', slash + 1)) {
            const std::string directory = job.output.substr(0, slash);
            // Jobs share parents, so a directory that exists already is an ordinary case and no
            // error.
            if (storage.createDirectory(here, directory) != 0 && storage.lastError() != EEXIST) {
                const int error = storage.lastError() != 0 ? storage.lastError() : EIO;
                diagnostics.error(
                    messageText(Message::FileSystemError, {directory, std::strerror(error)}));
                made = false;
            }
        }
    }
    storage.closeDirectory(here);
    return made;
}

// Asks, in order, about every output that exists; the jobs not to be run are taken out.
std::vector<Job> settleExisting(std::vector<Job> jobs, const Options& options,
                                storage::Storage& storage, Diagnostics& diagnostics,
                                const BatchHooks& hooks, Tally& tally) {
    const storage::DirectoryHandle here = storage.openDirectory(storage::kNoDirectory, ".");
    // Without a terminal to answer, or with noClobber, existing outputs are skipped without a
    // question.
    const bool canAsk = !options.noClobber && storage.isTerminal(storage::Stream::Input);
    std::vector<Job> kept;
    for (Job& job : jobs) {
        const storage::EntryStatus status =
            storage.status(here, job.output, storage::FollowLinks::Yes);
        if (status.kind == storage::EntryKind::Regular && !options.yes) {
            if (!canAsk || !hooks.askToReplace(job.output)) {
                ++tally.skipped;
                diagnostics.warning(messageText(Message::Exists, {job.output}));
                continue;
            }
            job.replace = true;
        }
        kept.push_back(std::move(job));
    }
    storage.closeDirectory(here);
    return kept;
}

// Describes the run of one file: the directory options are cleared so that the two operands read
// as INPUT and OUTPUT, and an answer given earlier arrives as `yes`.
Options optionsOf(const Options& batch, const Job& job) {
    Options one = batch;
    one.outputDir.clear();
    one.recursive = false;
    one.inBatch = true;
    one.yes = batch.yes || job.replace;
    one.operands = {job.input, job.output};
    return one;
}

// Each job in a process of its own, at most `jobs` at a time; the counts of their statuses.
void runParallel(const std::vector<Job>& work, const Options& options, storage::Storage& storage,
                 const BatchHooks& hooks, std::size_t jobs, Tally& tally) {
    std::size_t running = 0;
    // Waits for whichever child ends first. A child killed by a signal has no exit status, so it
    // counts as failed, like one that ends with another status.
    const auto reap = [&tally, &running] {
        int status = 0;
        if (::waitpid(-1, &status, 0) > 0) {
            --running;
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == kStatusConverted;
            ++(ok ? tally.converted : tally.failed);
        }
    };
    for (const Job& job : work) {
        // Blocks until a slot is free; `jobs` is at least 1 here, so there is a child to wait for.
        if (running == jobs) {
            reap();
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const int status = hooks.convertOne(optionsOf(options, job));
            // _exit runs no destructors and flushes no buffers, so the child's output is flushed
            // by hand and the parent's cleanup is not run twice.
            storage.flushAll();
            ::_exit(status);
        }
        if (child < 0) {
            ++tally.failed;
            continue;
        }
        ++running;
    }
    while (running > 0) {
        reap();
    }
}

}  // namespace

int runBatch(const Options& options, storage::Storage& storage, Diagnostics& diagnostics,
             const BatchHooks& hooks) {
    Tally tally;
    std::vector<Job> jobs;
    {
        // The scope closes the gatherer's directory before anything is written or forked.
        Gatherer gatherer(options, storage, diagnostics, tally);
        for (const std::string& operand : options.operands) {
            gatherer.operand(operand);
        }
        jobs = gatherer.take();
    }
    if (const std::string shared = sharedOutput(jobs); !shared.empty()) {
        diagnostics.error(shared);
        return kStatusFailed;
    }
    if (!makeDirectories(jobs, storage, diagnostics)) {
        return kStatusFailed;
    }
    // The questions come before the first conversion, so children running side by side need not
    // ask.
    jobs = settleExisting(std::move(jobs), options, storage, diagnostics, hooks, tally);
    // sysconf gives -1 when it cannot tell; the maximum below turns that into 1.
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t parallel =
        options.jobs != 0 ? options.jobs : static_cast<std::size_t>(std::max(1L, processors));
    // One slot or one job needs no child. An empty list with several slots goes to runParallel,
    // where both loops end at once.
    if (parallel == 1 || jobs.size() == 1) {
        for (const Job& job : jobs) {
            ++(hooks.convertOne(optionsOf(options, job)) == kStatusConverted ? tally.converted
                                                                             : tally.failed);
        }
    } else {
        runParallel(jobs, options, storage, hooks, parallel, tally);
    }
    diagnostics.warning(messageText(Message::BatchSummary,
                                    {std::to_string(tally.converted), std::to_string(tally.skipped),
                                     std::to_string(tally.failed)}));
    return tally.failed > 0 ? kStatusFailed : kStatusConverted;
}

}  // namespace sonconv
