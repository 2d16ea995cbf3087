/*
 * Defines the two logging categories, with debug and info messages off by default.
 */
#include <serial/logging.h>

Q_LOGGING_CATEGORY(lcSerial, "kt540.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPorts, "kt540.ports", QtWarningMsg)
