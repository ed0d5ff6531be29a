#include "gui/ProgramExit.h"

#include <cstdio>
#include <unistd.h>

#include <QThreadPool>

#include "core/basestation/MemberLookup.h"
#include "core/basestation/StatusReportWorker.h"

void leaveIfBusy(int result)
{
    // Tearing down a thread that still waits on the network would abort; nothing is left to
    // save, so leave without running the destructors.
    if (StatusReportWorker::runningCount() > 0 || lookupThreadPool()->activeThreadCount() > 0) {
        std::fflush(nullptr);
        _exit(result);
    }
}
