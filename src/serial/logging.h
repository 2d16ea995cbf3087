#pragma once
// Diagnostics of the serial layer, for a developer or a support call; the monitor pane stays the
// operator's trace. Silent unless switched on, e.g.
//   QT_LOGGING_RULES='kt540.*.debug=true' kt540-config
// (the scanner has kt540.scan, the command-line tool kt540.ctl).

#include <QLoggingCategory>

// kt540.serial: open, close, bytes read and written, end of a reply, port lost.
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
// kt540.ports: how port numbers map to device files.
Q_DECLARE_LOGGING_CATEGORY(lcPorts)
