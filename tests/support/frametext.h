#pragma once
// Frames as the tests write them: hex text in, with the CRC appended, and bytes out as hex text.

#include <protocol/framecodec.h>

#include <QString>

// The frame of a hex text with its CRC appended; no bytes for a text that is no frame text.
inline Module1::ByteArray Frame(const QString& hexWithoutCrc)
{
    return Module1::BuildFrame(hexWithoutCrc.toStdString()).value_or(Module1::ByteArray{});
}

// "00 03 02 00 04 84 47".
inline QString Hex(const Module1::ByteArray& bytes)
{
    return QString::fromStdString(Module1::GetHEXString(bytes));
}
