#pragma once
// What goes wrong in a run, as records: the failure that ends it and the warnings that do not.
// Each record names its line of the message table and the values that fill the line; the text
// is formed once, where the record leaves the program, which also puts the file's name in
// front of it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sonconv/report/diagnostics.h"
#include "sonconv/report/messages.h"
#include "sonconv/stream.h"

namespace sonconv {

/// Whose name a line starts with.
enum class Subject : std::uint8_t {
    None,    // the line stands alone
    Input,   // "INPUT: ..."
    Output,  // "OUTPUT: ..."
};

/// The failure that ends a run.
struct Failure {
    Message kind = Message::SystemError;
    Subject subject = Subject::Input;
    /// The values of the line's slots, in order.
    std::vector<std::string> detail;
};

/// The one way a failure travels: a stage that fails records it here and returns false, and
/// every caller passes the false on. The first failure is kept; what fails after it is its
/// consequence and is dropped.
class RunError {
  public:
    /// Records the failure unless one is recorded already. Returns false, so that a stage can
    /// end with `return error.fail(...)`.
    bool fail(Message kind, Subject subject, std::vector<std::string> detail = {});
    bool failed() const { return failure_.has_value(); }
    const std::optional<Failure>& failure() const { return failure_; }

  private:
    std::optional<Failure> failure_;
};

/// A warning about a file: its kind (the line that says it), the offset in the file it is
/// about, and the values of the line's slots.
struct Warning {
    Message kind = Message::SystemError;
    std::uint64_t offset = 0;
    std::vector<std::string> detail;
};

/// Where readers, the pipeline and writers put their warnings.
class WarningSink {
  public:
    virtual ~WarningSink() = default;
    virtual void warn(Warning warning) = 0;
};

/// A sink for a pass over a file whose warnings another pass gives.
class IgnoredWarnings : public WarningSink {
  public:
    void warn(Warning) override {}
};

/// Warnings of one kind shown in full; the rest are counted.
inline constexpr std::uint64_t kWarningsShownPerKind = 10;

/// Counts warnings by kind, in the order the kinds first came.
class WarningTally {
  public:
    /// Counts one warning of `kind`; true while it is one of the first kWarningsShownPerKind.
    bool admit(Message kind);
    /// The kinds that had more warnings than were shown, with the number not shown.
    std::vector<std::pair<Message, std::uint64_t>> beyondShown() const;

  private:
    std::vector<std::pair<Message, std::uint64_t>> counts_;
};

/// The text of a failure or a warning, without the name in front.
std::string problemText(Message kind, const std::vector<std::string>& detail);

/// Whether a warning of `kind` means that sound was lost or changed: a file cut short, a
/// damaged block passed over, a loop played once for want of memory, metadata left out, a
/// sound made into the first sound's format.
bool losesSound(Message kind);

/// The warnings of a conversion on standard error: "sonconv: NAME: " and the line, the first
/// of each kind in full, the rest counted and told by `finish`. With `strict` (--strict), a
/// warning that sound was lost or changed is no warning but the run's failure, recorded in
/// `error`; a changed format is told under --strict alone. A warning that standard error does
/// not take is recorded there too, so that the run stops where it is rather than converting
/// the rest of the input only to fail at its end.
class ReportedWarnings : public WarningSink {
  public:
    ReportedWarnings(const Diagnostics& diagnostics, std::string name, RunError& error, bool strict)
        : diagnostics_(diagnostics), name_(std::move(name)), error_(error), strict_(strict) {}
    void warn(Warning warning) override;
    /// One line per kind with the number of its warnings not shown.
    void finish();

  private:
    const Diagnostics& diagnostics_;
    std::string name_;
    RunError& error_;
    bool strict_;
    WarningTally tally_;
};

/// The warnings of a writer about what its output cannot hold: "sonconv: NAME: " and the line,
/// every one in full (a writer sends few). With `strict` (--strict), the first is no warning
/// but kept in `strictLoss()`, for the run to fail with once the writer has finished, so that a
/// fault in writing the file still comes first.
class OutputWarnings : public WarningSink {
  public:
    OutputWarnings(const Diagnostics& diagnostics, std::string name, bool strict)
        : diagnostics_(diagnostics), name_(std::move(name)), strict_(strict) {}
    void warn(Warning warning) override;
    const std::optional<Warning>& strictLoss() const { return strictLoss_; }

  private:
    const Diagnostics& diagnostics_;
    std::string name_;
    bool strict_;
    std::optional<Warning> strictLoss_;
};

/// Records why the output could not be written as the run's failure, about the output.
/// Returns false, as RunError::fail does.
bool failWrite(RunError& error, const WriteFault& fault);

/// The line of a failure, with the name of its subject in front.
std::string failureText(const Failure& failure, const std::string& inputName,
                        const std::string& outputName);

}  // namespace sonconv
