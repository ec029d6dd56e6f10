#pragma once

// Removal on interrupt: the names of a run's own files, gone with the
// program when it is interrupted or terminated.

#include <string>

// From now on an interrupt or termination ends the program as an
// interrupted one, with or without names to remove: on Windows with the
// status of a program stopped by Ctrl+C, where wine's own handling would
// end it with 0. A program calls it first, so that no interrupt, not even
// one while it waits its turn, ends it as finished.
void EndOnInterrupt();

// While it lives, an interrupt or termination of the program (SIGHUP,
// SIGINT, SIGPIPE and SIGTERM; a console's Ctrl+C or close on Windows)
// removes Path before the program ends as it would have, which on Windows
// is with the status of a program stopped by Ctrl+C. A few names are kept
// at once: a run's scratch file, the four outputs it writes aside, the
// lock files of its folders and the copy of its sample.
class TRemovedOnInterrupt {
public:
    explicit TRemovedOnInterrupt(const std::string& Path);
    TRemovedOnInterrupt(const TRemovedOnInterrupt&) = delete;
    TRemovedOnInterrupt& operator=(const TRemovedOnInterrupt&) = delete;
    ~TRemovedOnInterrupt();

private:
    int FSlot = -1; // none: no room was left, or no name
};

// While it lives, an interrupt or termination waits: it comes once the
// steps it would have cut (a set's outputs put in place, one after the
// other, or a name made together with its removal) are done. They may be
// nested; the outermost one lets the interrupt come.
class TInterruptsDeferred {
public:
    TInterruptsDeferred();
    TInterruptsDeferred(const TInterruptsDeferred&) = delete;
    TInterruptsDeferred& operator=(const TInterruptsDeferred&) = delete;
    ~TInterruptsDeferred();

private:
    bool FHeld = false;
};
