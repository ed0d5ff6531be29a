#include "app/ProgramExit.h"

#include <cstdio>
#include <unistd.h>

#include <QThreadPool>

#include "query/MemberLookup.h"
#include "query/ServerScanUnit.h"

void LeaveIfBusy(int result)
{
    // Tearing down a thread that still waits on the network would abort; nothing is left to
    // save, so leave without running the destructors.
    if (TTarnbyGetInfo::runningCount() > 0 || lookupThreadPool()->activeThreadCount() > 0) {
        std::fflush(nullptr);
        _exit(result);
    }
}
