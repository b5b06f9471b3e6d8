// The console's ANSI driver drawing a full screen of coloured text, as the
// game's main screen reaches the sysop's view: every character goes through
// INT 10h.
#include <benchmark/benchmark.h>

#include <string>

#include "pc/backend/host.h"
#include "pc/machine.h"

namespace {

std::string full_screen() {
  std::string text = "\x1b[2J";
  for (int row = 1; row <= 24; ++row) {
    text += "\x1b[" + std::to_string(row) + ";1H\x1b[1;3" + std::to_string(row % 8) + "m";
    text += std::string(79, static_cast<char>('A' + row % 26));
  }
  return text;
}

void BM_AnsiFullScreen(benchmark::State& state) {
  pc::backend::VirtualClock clock;
  pc::backend::Host host{clock, nullptr};
  pc::Machine machine{host};
  const std::string text = full_screen();
  for (auto _ : state) {
    for (char c : text) machine.ansi.put(static_cast<std::uint8_t>(c));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnsiFullScreen);

}  // namespace
