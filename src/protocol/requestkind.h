#pragma once
// What the outstanding request asked for: tells the reply decoder how to read the answer.

#include <cstdint>

enum RequestKindValue : std::int32_t {
    ReqScan = -1,
    ReqWrite = 0,
    ReqRealTemp = 2,
    ReqModuleTemp = 3,
    ReqAutoSendState = 5,
    ReqAutoSendProtocol = 6,
    ReqAutoSendInterval = 7,
    ReqDeviceId = 8,
    ReqWorkMode = 9,
    ReqBaud = 10,
    ReqOverflowTime = 11,
    ReqSlaveTimeout = 31,
    ReqByteLength = 36,
    ReqStopBits = 50,
    ReqParity = 51,
};
