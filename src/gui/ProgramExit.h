#pragma once

// Ends the process at once with result when a refresh or a member lookup is still waiting on
// the basestation; returns otherwise. Called after the main window has gone.
void leaveIfBusy(int result);
