#include "pc/uart16550.h"

namespace pc {

namespace {

// Receive trigger levels by FCR bits 7-6.
constexpr int kTriggerLevels[4] = {1, 4, 8, 14};

}  // namespace

Uart16550::Uart16550() = default;

void Uart16550::attach(backend::ComLine* line) {
  line_ = line;
  if (line_) line_->set_modem_control(told_dtr_, told_rts_);
  update_modem_lines();
  update_irq();
}

int Uart16550::rx_trigger() const { return kTriggerLevels[(fcr_ & fcr::kTriggerMask) >> fcr::kTriggerShift]; }

std::uint8_t Uart16550::peek_lsr() const {
  std::uint8_t v = lsr_errors_;
  if (rx_count_ > 0) v |= lsr::kDr;
  if (tx_count_ == 0) v |= lsr::kThre | lsr::kTemt;  // no shift register timing: both at once
  return v;
}

std::uint8_t Uart16550::pending_iir() const {
  if ((ier_ & ier::kRls) && lsr_errors_) return iir::kLineStatus;
  if ((ier_ & ier::kRda) && rx_count_ > 0) {
    if (fifos_on() && rx_count_ < rx_trigger()) return iir::kTimeout;
    return iir::kRda;
  }
  if ((ier_ & ier::kThre) && thre_pending_) return iir::kThre;
  if ((ier_ & ier::kMs) && msr_deltas_) return iir::kModemStatus;
  return iir::kNoInterrupt;
}

void Uart16550::update_irq() {
  // The PC's board drives the IRQ line only while OUT2 is set; loop-back
  // forces the OUT2 pin off, so no interrupt reaches the 8259 then.
  bool gated = (mcr_ & mcr::kOut2) && !(mcr_ & mcr::kLoop);
  bool level = gated && pending_iir() != iir::kNoInterrupt;
  if (level == irq_level_) return;
  irq_level_ = level;
  if (irq_out_) irq_out_(level);
}

void Uart16550::receive_byte(std::uint8_t b) {
  if (rx_count_ == fifo_capacity()) {
    lsr_errors_ |= lsr::kOe;  // the byte in the shift register is lost
    return;
  }
  rx_fifo_[(rx_head_ + rx_count_) % kFifoSize] = b;
  ++rx_count_;
}

bool Uart16550::push_tx() {
  if (tx_count_ == 0) return false;
  bool moved = false;
  while (tx_count_ > 0) {
    int chunk = tx_count_;
    if (tx_head_ + chunk > kFifoSize) chunk = kFifoSize - tx_head_;
    std::size_t taken;
    if (mcr_ & mcr::kLoop) {
      for (int i = 0; i < chunk; ++i) receive_byte(tx_fifo_[tx_head_ + i]);
      taken = static_cast<std::size_t>(chunk);
    } else if (line_) {
      taken = line_->transmit(tx_fifo_ + tx_head_, static_cast<std::size_t>(chunk));
    } else {
      taken = static_cast<std::size_t>(chunk);  // nothing on the wire: the bits go nowhere
    }
    if (taken == 0) break;
    moved = true;
    tx_head_ = (tx_head_ + static_cast<int>(taken)) % kFifoSize;
    tx_count_ -= static_cast<int>(taken);
  }
  if (moved && tx_count_ == 0) thre_pending_ = true;  // the transmitter has just emptied
  return moved;
}

bool Uart16550::update_modem_lines() {
  std::uint8_t lines = 0;
  if (mcr_ & mcr::kLoop) {
    // Loop-back wires the outputs to the inputs: RTS to CTS, DTR to DSR,
    // OUT1 to RI, OUT2 to DCD.
    if (mcr_ & mcr::kRts) lines |= msr::kCts;
    if (mcr_ & mcr::kDtr) lines |= msr::kDsr;
    if (mcr_ & mcr::kOut1) lines |= msr::kRi;
    if (mcr_ & mcr::kOut2) lines |= msr::kDcd;
  } else if (line_) {
    lines = line_->modem_status() & msr::kLines;
  }
  std::uint8_t changed = lines ^ msr_lines_;
  if (!changed) return false;
  if (changed & msr::kCts) msr_deltas_ |= msr::kDcts;
  if (changed & msr::kDsr) msr_deltas_ |= msr::kDdsr;
  if (changed & msr::kDcd) msr_deltas_ |= msr::kDdcd;
  if ((changed & msr::kRi) && !(lines & msr::kRi)) msr_deltas_ |= msr::kTeri;  // trailing edge only
  msr_lines_ = lines;
  return true;
}

void Uart16550::tell_modem_control() {
  // In loop-back the outputs to the modem are held off.
  bool loop = mcr_ & mcr::kLoop;
  bool dtr = !loop && (mcr_ & mcr::kDtr);
  bool rts = !loop && (mcr_ & mcr::kRts);
  if (dtr == told_dtr_ && rts == told_rts_) return;
  told_dtr_ = dtr;
  told_rts_ = rts;
  if (line_) line_->set_modem_control(dtr, rts);
}

bool Uart16550::poll() {
  bool moved = push_tx();
  if (line_ && !(mcr_ & mcr::kLoop)) {
    int room = fifo_capacity() - rx_count_;
    if (room > 0) {
      std::uint8_t buf[kFifoSize];
      std::size_t n = line_->receive(buf, static_cast<std::size_t>(room));
      if (n > static_cast<std::size_t>(room)) n = static_cast<std::size_t>(room);
      for (std::size_t i = 0; i < n; ++i) receive_byte(buf[i]);
      if (n > 0) moved = true;
    }
  }
  if (update_modem_lines()) moved = true;
  update_irq();
  return moved;
}

std::uint8_t Uart16550::read(std::uint16_t offset) {
  std::uint8_t v = 0xFF;
  switch (offset) {
    case uart::kRbr:
      if (lcr_ & lcr::kDlab) return static_cast<std::uint8_t>(divisor_ & 0xFF);
      if (rx_count_ > 0) {
        rbr_ = rx_fifo_[rx_head_];
        rx_head_ = (rx_head_ + 1) % kFifoSize;
        --rx_count_;
      }
      v = rbr_;
      break;
    case uart::kIer:
      if (lcr_ & lcr::kDlab) return static_cast<std::uint8_t>(divisor_ >> 8);
      return ier_;
    case uart::kIir:
      v = pending_iir();
      // Reading IIR while it reports the transmitter ends that interrupt.
      if (v == iir::kThre) thre_pending_ = false;
      if (fifos_on()) v |= iir::kFifosOn;
      break;
    case uart::kLcr:
      return lcr_;
    case uart::kMcr:
      return mcr_;
    case uart::kLsr:
      v = peek_lsr();
      lsr_errors_ = 0;
      break;
    case uart::kMsr:
      update_modem_lines();  // the pins as they are now
      v = msr_lines_ | msr_deltas_;
      msr_deltas_ = 0;
      break;
    case uart::kScr:
      return scr_;
    default:
      return 0xFF;
  }
  update_irq();
  return v;
}

void Uart16550::write(std::uint16_t offset, std::uint8_t value) {
  switch (offset) {
    case uart::kThr:
      if (lcr_ & lcr::kDlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        return;
      }
      thre_pending_ = false;
      if (tx_count_ < fifo_capacity()) {
        tx_fifo_[(tx_head_ + tx_count_) % kFifoSize] = value;
        ++tx_count_;
      }  // else the byte overwrites one being sent: lost, as on the chip
      push_tx();
      break;
    case uart::kIer: {
      if (lcr_ & lcr::kDlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        return;
      }
      std::uint8_t old = ier_;
      ier_ = value & ier::kMask;
      // Enabling the transmitter interrupt while THR is empty raises it: the
      // drivers' "IER 0, then IER again" restarts an idle transmitter so.
      if ((ier_ & ier::kThre) && !(old & ier::kThre) && tx_count_ == 0) thre_pending_ = true;
      break;
    }
    case uart::kFcr: {
      bool was_on = fifos_on();
      bool on = value & fcr::kEnable;
      bool clear_rx = (on != was_on) || (on && (value & fcr::kClearRx));
      bool clear_tx = (on != was_on) || (on && (value & fcr::kClearTx));
      if (clear_rx) rx_count_ = 0;
      if (clear_tx && tx_count_ > 0) {
        tx_count_ = 0;
        thre_pending_ = true;
      }
      fcr_ = on ? static_cast<std::uint8_t>(value & (fcr::kEnable | fcr::kDmaMode | fcr::kTriggerMask)) : 0;
      break;
    }
    case uart::kLcr:
      lcr_ = value;
      return;
    case uart::kMcr:
      mcr_ = value & mcr::kMask;
      tell_modem_control();
      update_modem_lines();
      break;
    case uart::kScr:
      scr_ = value;
      return;
    default:
      return;  // LSR and MSR are not written in normal use
  }
  update_irq();
}

}  // namespace pc
