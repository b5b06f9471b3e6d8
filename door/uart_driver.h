// The door's own driver for the PC's UART, behind the comm_ operations
// (serial.h).  Its parts that the tests reach on their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace door {

void uart_reset();
void fifo_detect();
void uart_isr(pc::Regs& r);
// Queues one byte for the transmit interrupt and starts it; false when the
// ring is full and the byte was refused.
bool tx_enqueue(std::uint8_t c);
// Queues as much of the string as the ring takes under one disable/enable
// and starts the transmitter once; the bytes queued, 0 when the ring was
// full.
std::size_t tx_enqueue_string(const char* s);

}  // namespace door
