/*
 * Turns failures and warnings into lines of text and decides which warnings end the run.
 * ReportedWarnings prints or counts a warning or, under --strict, hands one that lost sound to
 * RunError; OutputWarnings prints it or keeps the first. A failure stays in RunError until
 * failureText forms its line through problemText. ReportedWarnings::finish has to come after the
 * last warning, or the counted ones are not told.
 */
#include "sonconv/report/problems.h"

#include <algorithm>
#include <cstring>

namespace sonconv {

bool RunError::fail(Message kind, Subject subject, std::vector<std::string> detail) {
    if (!failure_) {
        failure_ = Failure{kind, subject, std::move(detail)};
    }
    return false;
}

bool WarningTally::admit(Message kind) {
    // The metadata warnings share one count, as they share one kind name.
    if (warningName(kind) == warningName(Message::MetadataNote)) {
        // From here MetadataNote stands for the whole group, so beyondShown reports the group
        // once, under that kind.
        kind = Message::MetadataNote;
    }
    auto found = std::find_if(counts_.begin(), counts_.end(),
                              [kind](const auto& count) { return count.first == kind; });
    if (found == counts_.end()) {
        counts_.emplace_back(kind, 0);
        // Adding an entry may move the vector's storage, so the iterator is taken afresh.
        found = counts_.end() - 1;
    }
    // The warning is counted before the comparison: the 10th gives 10 <= 10 and is shown, the 11th
    // is not.
    return ++found->second <= kWarningsShownPerKind;
}

std::vector<std::pair<Message, std::uint64_t>> WarningTally::beyondShown() const {
    std::vector<std::pair<Message, std::uint64_t>> beyond;
    for (const auto& [kind, count] : counts_) {
        if (count > kWarningsShownPerKind) {
            // With 13 warnings of a kind, 10 were shown and 3 are reported here.
            beyond.emplace_back(kind, count - kWarningsShownPerKind);
        }
    }
    return beyond;
}

std::string problemText(Message kind, const std::vector<std::string>& detail) {
    std::vector<base::MessageArgument> arguments(detail.begin(), detail.end());
    const MessageEntry& entry = base::findMessage(messageTable(), kind);
    return base::formatMessageLine(entry.number, entry.prefix, entry.text, entry.upperCaseStrings,
                                   arguments);
}

// A kind not listed falls to the default and stays a plain warning under --strict, so a new kind
// that loses sound has to be added here.
bool losesSound(Message kind) {
    switch (kind) {
        case Message::VocLengthPastEnd:
        case Message::VocCutInFields:
        case Message::VocCutInBlock:
        case Message::VocUnknownBlockType:
        case Message::VocUnknownCoding:
        case Message::VocRateZero:
        case Message::VocNoChannels:
        case Message::VocShortBlock:
        case Message::VocPartialFrame:
        case Message::VocAdpcmChannels:
        case Message::VocRateOutOfRange:
        case Message::VocLoopBodyTooLong:
        case Message::TooManyEventsBeforeSound:
        case Message::SoundFormatChanged:
        case Message::WaveDataPastEnd:
        case Message::WaveChunkPastEnd:
        case Message::WaveDataCut:
        case Message::WavePartialFrame:
        case Message::WaveChunksAfterDataFromPipe:
        case Message::WaveDamagedBlock:
        case Message::WaveDamagedBlocks:
        case Message::MetadataNote:
        case Message::MetadataMarkersCapped:
        case Message::MetadataTextCapped:
        case Message::MetadataLoopsCapped:
        case Message::MetadataMarkerPastEnd:
        case Message::MetadataLoopPastEnd:
        case Message::MetadataChunkTooLarge:
        case Message::MetadataSecondCueChunk:
        case Message::MetadataSecondComment:
        case Message::MetadataCommentCut:
        case Message::MetadataSecondSamplerChunk:
        case Message::MetadataSamplerOtherLoop:
        case Message::MetadataSamplerOtherLoops:
        case Message::MetadataCuePointPastEnd:
        case Message::MetadataSamplerLoopBackward:
        case Message::MetadataSamplerLoopPastEnd:
        case Message::MetadataSamplerLoopTooLong:
        case Message::MetadataLoopOverlaps:
        case Message::MetadataCuePointLeftAtEnd:
        case Message::MetadataCuePointsLeftAtEnd:
        case Message::MetadataLoopReachesEnd:
        case Message::MetadataLoopLeftAtEnd:
        case Message::MetadataLoopsLeftAtEnd:
        case Message::WaveEventsOnPipe:
        case Message::WaveEventsPast4GiB:
            return true;
        default:
            return false;
    }
}

void ReportedWarnings::warn(Warning warning) {
    // This comes before the tally, so a warning turned into a failure is neither printed nor
    // counted here. Nothing is returned: the caller learns of it from the shared RunError, which
    // keeps the first failure if several arrive.
    if (strict_ && losesSound(warning.kind)) {
        error_.fail(warning.kind, Subject::Input, std::move(warning.detail));
        return;
    }
    // Reached only without --strict, since losesSound lists this kind. Returning before the tally
    // also keeps it out of the counts that finish tells.
    if (warning.kind == Message::SoundFormatChanged) {
        return;
    }
    if (tally_.admit(warning.kind)) {
        diagnostics_.warning(name_ + ": " + problemText(warning.kind, warning.detail));
        // Looked at after each printed line, because warning() gives no result that is used here.
        if (diagnostics_.failed()) {
            error_.fail(Message::FileSystemError, Subject::None,
                        {"standard error", std::strerror(diagnostics_.failure())});
        }
    }
}

void ReportedWarnings::finish() {
    // The counts are not reset, so a second call would print the same lines again. For the
    // metadata group the name is the one its kinds share.
    for (const auto& [kind, count] : tally_.beyondShown()) {
        diagnostics_.warning(
            name_ + ": " +
            messageText(Message::MoreWarnings, {std::to_string(count), warningName(kind)}));
    }
}

void OutputWarnings::warn(Warning warning) {
    // Unlike in ReportedWarnings, losesSound is not asked: under --strict a warning of any kind
    // from the writer counts as a loss.
    if (!strict_) {
        diagnostics_.warning(name_ + ": " + problemText(warning.kind, warning.detail));
    } else if (!strictLoss_) {
        // Nothing is printed or failed yet. Run::play turns this into the failure after the
        // pipeline has finished and before the output is committed.
        strictLoss_ = std::move(warning);
    }
}

bool failWrite(RunError& error, const WriteFault& fault) {
    // Copied into a string at once, since a later strerror call may overwrite its buffer. The rate
    // and 4 GiB cases do not use it.
    const std::string reason = std::strerror(fault.error);
    switch (fault.kind) {
        case WriteFaultKind::CannotWrite:
            return error.fail(Message::CannotWrite, Subject::Output, {reason});
        case WriteFaultKind::CannotSetMode:
            return error.fail(Message::CannotSetMode, Subject::Output, {reason});
        case WriteFaultKind::CannotRename:
            return error.fail(Message::CannotRename, Subject::Output, {reason});
        case WriteFaultKind::RateNotInOldLayout:
            return error.fail(Message::RateNotInOldLayout, Subject::Output,
                              {std::to_string(fault.value)});
        case WriteFaultKind::WavePast4GiB:
            return error.fail(Message::WavePast4GiB, Subject::Output);
        // A fault with no kind still ends as a failure, through the general line after the switch.
        case WriteFaultKind::None:
            break;
    }
    return error.fail(Message::WriterFailed, Subject::Output, {reason});
}

// The names go in front just as given, so the caller passes them in the form messages show.
std::string failureText(const Failure& failure, const std::string& inputName,
                        const std::string& outputName) {
    const std::string text = problemText(failure.kind, failure.detail);
    switch (failure.subject) {
        case Subject::Input:
            return inputName + ": " + text;
        case Subject::Output:
            return outputName + ": " + text;
        case Subject::None:
            break;
    }
    return text;
}

}  // namespace sonconv
