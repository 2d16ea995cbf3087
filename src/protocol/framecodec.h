#pragma once
// Modbus RTU frame codec: hex frame text <-> bytes, and the CRC-16/MODBUS that ends every frame.
// The namespace Module1 covers two things, as the design's module of that name does: this codec here in
// the protocol layer, and the program's start-up in app/startup.h. Both keep the name so that the
// design's routines are found under it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Module1 {

using ByteArray = std::vector<std::uint8_t>;

// Reads a text such as "00 03 0a FF" (blanks around it are ignored, hex digits in either case).
// Gives nothing when the text is empty, has an empty part, or a part that is not a hex number 0..255.
std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString, std::string_view Delimiter);

// The bytes as two upper-case hex digits each, joined by one blank; empty text for no bytes.
std::string GetHEXString(const ByteArray& bData);

// CRC-16/MODBUS of the first Nums bytes (clamped to the array; Nums <= 0 covers none).
void GetCRC(const ByteArray& Data, int Nums, std::uint8_t& crcL, std::uint8_t& crcH);

// True when the last two of the first Nums bytes are the CRC of the bytes before them, low byte first.
// Nums beyond the array is clamped to the array.
bool CheckCRC(const ByteArray& Data, int Nums);

// Appends the CRC (low byte, then high byte) of all bytes already in the frame.
void AppendCRC(ByteArray& frame);

// A hex frame text turned into bytes with its CRC appended; nothing for a text that is no frame text.
std::optional<ByteArray> BuildFrame(std::string_view hexText);

} // namespace Module1
