// Reply decoding for every request kind over any bytes that pass the CRC test.
#include <protocol/framecodec.h>
#include <protocol/replydecoder.h>
#include <protocol/requestkind.h>

#include <cstdint>

// Makes no check on the decoded result, so a run fails only when decoding or wording an exception
// crashes or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::int32_t kinds[] = {ReqScan,     ReqWrite,          ReqRealTemp, ReqModuleTemp, ReqAutoSendState,
                                         ReqAutoSendProtocol, ReqAutoSendInterval, ReqDeviceId, ReqWorkMode,
                                         ReqBaud,     ReqOverflowTime,   ReqSlaveTimeout, ReqByteLength,
                                         ReqStopBits, ReqParity,         1,           99};
    Module1::ByteArray reply(data, data + size);
    // Without this, nearly every random input would fail the CRC test and never reach the decoding
    // behind it.
    Module1::AppendCRC(reply);
    // No input byte picks the kind, so one input tries the same reply against each.
    for (const std::int32_t kind : kinds) {
        float decodedValue = 0.0F;
        const auto decoded = ReplyDecoder::Decode(kind, reply, decodedValue);
        // The text is dropped; building it for whatever code was decoded is the test.
        if (decoded.exception)
            ReplyDecoder::ExceptionLine(*decoded.exception);
    }
    return 0;
}
