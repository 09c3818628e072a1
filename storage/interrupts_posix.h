#pragma once
// What the signals that end or stop the program must put right first, on POSIX: the terminal
// mode of a key read, and the targets being written. Internal to the storage library.

#include <sys/types.h>

#include <span>

namespace storage {

/// Puts the terminal on `fd` in non-canonical mode without echo until `restoreTerminal`:
/// true when it was changed. SIGINT, SIGTERM, SIGHUP and SIGQUIT put it back before they take
/// effect; SIGTSTP puts it back before the program stops and sets it again when it goes on.
bool enterKeyMode(int fd);
/// Puts the terminal back as it was if a key read left it changed.
void restoreTerminal();

/// The number of targets that can be written at once; a program writes one.
inline constexpr int kUnfinishedTargetSlots = 8;

/// Adds `signals` to those that delete the unfinished targets before they end the program (by
/// default SIGINT, SIGTERM and SIGHUP); their handler is installed now where they are not
/// ignored.
void addRemovingSignals(std::span<const int> signals);

/// Blocks every signal that is handled here until `unblockHandledSignals`, so that a file can be
/// made and recorded as one step.
void blockHandledSignals();
void unblockHandledSignals();

/// Records `name` in the directory `directoryFd` (duplicated here) as a target this run created
/// or cut and has not finished: the removing signals delete it before they end the program,
/// if it is still that regular file (`device`, `inode`). Gives the slot to finish it with, or -1
/// when every slot is taken (the target is then left as it is).
int beginTarget(int directoryFd, const char* name, dev_t device, ino_t inode);
/// The target of `slot` is complete, or no longer this run's to delete.
void finishTarget(int slot);

}  // namespace storage
