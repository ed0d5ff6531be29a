// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class LoopbackBasestation;

// "127.0.0.1:port": the basestation as a favourite's address names it.
QString favouriteAddressOf(const LoopbackBasestation &basestation);
// A port on loopback where nothing listens, so that a connection there is refused; 0 when none
// could be found.
quint16 refusingPort();
