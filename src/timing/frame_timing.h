// Frame timing of the 802.11a model: interframe spaces, air times, NAV values
// and protocol limits, all in ticks of 1 µs.
#pragma once

#include <cstdint>

namespace quorlen {

constexpr int32_t SLOTTIME = 9;           // µs, 802.11a OFDM slot
constexpr int32_t SIFS = 16;              // µs
constexpr int32_t DIFS = 34;              // µs, SIFS + 2 slots
constexpr int32_t ACK = 28;               // µs, air time of an ACK at the control rate
constexpr int32_t CTS_TIME = 28;          // µs
constexpr int32_t RTS_TIME = 30;          // µs
constexpr int32_t MH = 28;                // µs, PLCP preamble + header of a DATA frame
constexpr int32_t EIFS = 78;              // µs
constexpr int32_t RESPONSE_TIMEOUT = 45;  // µs, loaded on entry to each wait state

// Frame length above which RTS/CTS is used; the run may set another. The
// default lies above every DATA length, so RTS/CTS is off unless asked for.
constexpr int32_t DEFAULT_RTS_THRESHOLD = 100000;

constexpr int32_t DATA_RATE = 54;     // Mbit/s of the DATA frames unless the run sets another
constexpr int32_t CONTROL_RATE = 24;  // Mbit/s, only printed; control frames have fixed air times

// Data bits of one 4 µs OFDM symbol at `rate` Mbit/s.
constexpr int32_t BitsPerSymbol(int32_t rate) { return 4 * rate; }

// Length values carried by the control frames; they are never tested.
constexpr int32_t RTS_LENGTH = 352;
constexpr int32_t CTS_LENGTH = 304;
constexpr int32_t ACK_LENGTH = 28;

static_assert(DIFS == SIFS + 2 * SLOTTIME);
static_assert(EIFS == SIFS + ACK + DIFS);
// A 28 µs reply that starts SIFS after the previous frame completes one tick
// before the wait timer runs out.
static_assert(RESPONSE_TIMEOUT == SIFS + 28 + 1);

// Number of OFDM symbols in the body of a DATA frame, in 32-bit truncating
// arithmetic: ceil((8 * (payload + 4) + 6) / B) with B bits per symbol (216
// at 54 Mbit/s).
constexpr int32_t BodySymbols(int32_t payload_length, int32_t rate = DATA_RATE) {
  const int32_t b = BitsPerSymbol(rate);
  return ((payload_length + 4) * 8 + 5 + b) / b;
}

// Frame times that depend on the payload size. They are fixed for a sweep,
// so they are computed once from PACKET_PAYLOAD_LENGTH.
struct FrameTiming {
  int32_t PAY;      // payload air time of a DATA frame
  int32_t DAT;      // air time of a DATA frame, PAY + MH
  int32_t Ts;       // DAT + 78: one exchange as printed in the headers
  int32_t NAV_RTS;  // rest of an RTS exchange after the RTS
  int32_t NAV_CTS;  // rest of an exchange after the CTS
  int32_t NAV_DAT;  // rest of an exchange after the DATA header
};

constexpr FrameTiming MakeFrameTiming(int32_t payload_length, int32_t rate = DATA_RATE) {
  const int32_t f = BodySymbols(payload_length, rate);
  return FrameTiming{f * 4,        (f + 7) * 4,  (f + 7) * 4 + 78,
                     (f + 33) * 4, (f + 22) * 4, (f + 11) * 4};
}

// IP and UDP header bytes of a packet: its payload less the application data.
constexpr int32_t PAYLOAD_HEADER_BYTES = 28;

// The `length` field of every DATA packet, compared with the RTS threshold.
constexpr int32_t MakeDatLength(int32_t payload_length, int32_t rate = DATA_RATE) {
  const int32_t b = BitsPerSymbol(rate);
  return (((payload_length + 38) * 8 + 5 + b) / b + 5) * 4;
}

// The frame sizes and times of one payload pass. The node model, the MAC
// and the writers all read them under these names.
struct PayloadFrames {
  int32_t DATA_LENGTH = 1472;  // bytes of application data
  int32_t PACKET_PAYLOAD_LENGTH = 1500;
  int32_t PACKET_PAYLOAD_LENGTH2 = 0;        // never set; printed as 0
  int32_t DAT_LENGTH = MakeDatLength(1500);  // `length` of every DATA packet
  FrameTiming timing = MakeFrameTiming(1500);
  int32_t data_rate = DATA_RATE;  // Mbit/s of the DATA frames

  // Sets every value for `data_length` bytes of application data sent at
  // `rate` Mbit/s.
  void SetPayload(int32_t data_length, int32_t rate = DATA_RATE) {
    DATA_LENGTH = data_length;
    PACKET_PAYLOAD_LENGTH = DATA_LENGTH + PAYLOAD_HEADER_BYTES;
    data_rate = rate;
    DAT_LENGTH = MakeDatLength(PACKET_PAYLOAD_LENGTH, rate);
    timing = MakeFrameTiming(PACKET_PAYLOAD_LENGTH, rate);
  }
};

constexpr FrameTiming kTiming1500 = MakeFrameTiming(1500);
static_assert(kTiming1500.PAY == 224 && kTiming1500.DAT == 252 && kTiming1500.Ts == 330);
static_assert(kTiming1500.DAT == kTiming1500.PAY + MH);
static_assert(kTiming1500.NAV_RTS == SIFS + CTS_TIME + SIFS + kTiming1500.DAT + SIFS + ACK);
static_assert(kTiming1500.NAV_CTS == SIFS + kTiming1500.DAT + SIFS + ACK);
static_assert(kTiming1500.NAV_DAT == kTiming1500.PAY + SIFS + ACK);
static_assert(MakeDatLength(1500) == 248);
// At 6 Mbit/s a symbol carries 24 bits: (1504 * 8 + 6) / 24 rounded up.
static_assert(BodySymbols(1500, 6) == 502 && MakeFrameTiming(1500, 6).DAT == (502 + 7) * 4);

}  // namespace quorlen
