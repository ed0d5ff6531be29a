// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// What every exchange with a basestation shares.
namespace Protocol {
inline constexpr quint16 Port = 18009;
// For a whole exchange: connection, request and the complete answer.
inline constexpr int TimeLimitMs = 10000;
// The status report is asked for as a browser of its day; everything else with the plain agent.
inline constexpr char StatusReportAgent[] = "Mozilla/4.0 (compatible; Win32)";
inline constexpr char DefaultAgent[] = "Mozilla/3.0 (compatible)";
} // namespace Protocol
