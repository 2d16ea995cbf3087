#pragma once
// What the kt540ctl benchmarks share: the program to run, and two profiles that between them change
// every setting of every port and of the switch (each apply of one after the other writes everything).

#include <QCoreApplication>
#include <QString>

namespace Bench {

// Every setting away from the power-on values.
inline const char* const ChangedProfile = R"({"format": "kt540-profile/1",
  "ports": {
    "slave":   {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9},
    "master1": {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9},
    "master2": {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9},
    "master3": {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9},
    "master4": {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9},
    "master5": {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9}},
  "switch": {"work_mode": "store-and-forward", "slave_timeout": -5}})";

// The simulator's power-on values.
inline const char* const PowerOnProfile = R"({"format": "kt540-profile/1",
  "ports": {
    "slave":   {"baud": 9600, "stop_bits": "1.0", "parity": "NONE", "byte_length": "8b", "overflow_time": 4},
    "master1": {"baud": 9600, "stop_bits": "1.0", "parity": "NONE", "byte_length": "8b", "overflow_time": 4},
    "master2": {"baud": 9600, "stop_bits": "1.0", "parity": "NONE", "byte_length": "8b", "overflow_time": 4},
    "master3": {"baud": 9600, "stop_bits": "1.0", "parity": "NONE", "byte_length": "8b", "overflow_time": 4},
    "master4": {"baud": 9600, "stop_bits": "1.0", "parity": "NONE", "byte_length": "8b", "overflow_time": 4},
    "master5": {"baud": 9600, "stop_bits": "1.0", "parity": "NONE", "byte_length": "8b", "overflow_time": 4}},
  "switch": {"work_mode": "cut-through", "slave_timeout": 0}})";

// kt540ctl: the program KT540CTL names, else the one of this build.
inline QString CtlProgram()
{
    const QString fromEnvironment = qEnvironmentVariable("KT540CTL");
    return fromEnvironment.isEmpty() ? QCoreApplication::applicationDirPath() + "/../src/kt540ctl" : fromEnvironment;
}

} // namespace Bench
