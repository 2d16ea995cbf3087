#pragma once
// The Modbus RTU client's side of the line, without a port: the requests it sends (read, write one, write
// many), the reply each request gets and the search for it in the bytes that came back, the register
// values of a reply, and the time frames and silences take at a rate.
//
// A reply is found by the length that its request's reply has: a frame is taken only when it begins with
// the bytes the reply must begin with (address, function and, for a read, the byte count; for a write the
// echoed register and quantity) and ends in a good CRC. An exception reply to the same address and
// function is a frame too. Bytes before a frame are noise.

#include <protocol/framecodec.h>
#include <protocol/modbus.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Rtu {

// --- requests (without their CRC; Module1::AppendCRC adds it) --------------------------------------

Module1::ByteArray ReadRequest(std::uint8_t address, std::uint16_t start, std::uint16_t count);
Module1::ByteArray WriteOneRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t value);
Module1::ByteArray WriteManyRequest(std::uint8_t address, std::uint16_t start, const std::vector<std::uint16_t>& values);

// The register values of a read reply (CRC included or not): as many as its byte count gives.
std::vector<std::uint16_t> RegistersOf(const Module1::ByteArray& reply);

// --- timing ------------------------------------------------------------------------------------------

// Bits a character takes on the line: start, 8 data, 2 stop (or parity and 1 stop).
constexpr double BitsPerCharacter = 11.0;
// The time a frame of this many bytes takes on the line at `rate` bit/s.
double LineTimeMs(std::size_t bytes, std::uint32_t rate);
// The silence that ends a frame that is not complete: 3.5 characters, but never less than GapFloorMs,
// since USB adapters and a loaded system deliver a frame in pieces with gaps of several milliseconds.
constexpr std::uint32_t GapFloorMs = 20;
std::uint32_t GapMs(std::uint32_t rate);

// --- replies -----------------------------------------------------------------------------------------

constexpr std::size_t ExceptionLength = 5;

// What the reply to a request looks like.
struct Expectation
{
    Module1::ByteArray head; // the bytes the reply begins with
    std::size_t length = 0;  // the whole reply, CRC included
};

// The reply a request (without its CRC) gets: 03 gives address, 03, byte count, the registers;
// 06 echoes the request; 16 echoes its first six bytes.
Expectation ExpectedReply(const Module1::ByteArray& request);

struct FrameSearch
{
    enum class Status { Incomplete, Reply, Exception };
    Status status = Status::Incomplete;
    std::size_t skipped = 0; // bytes at the front that belong to no frame
    std::size_t length = 0;  // of the frame after them (Reply or Exception)
};

// Looks for the reply in what has arrived so far. Incomplete: no frame yet; the bytes after `skipped`
// may still become one.
FrameSearch FindReply(const Module1::ByteArray& received, const Expectation& expected);

// What bytes that came back but were no reply are, for the operator: "a reply with a bad CRC", "a reply
// from address 05 (asked: 00)", "a reply to function 04 (asked: 03)", "a reply of 8 data bytes (asked
// for 144)", "an echo that differs from the request", or "N bytes that form no Modbus frame".
std::string DescribeStray(const Module1::ByteArray& stray, const Expectation& expected);

} // namespace Rtu
