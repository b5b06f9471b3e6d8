// A PC for the door's unit tests: a machine on a virtual clock with the door
// layer's globals put back to their start, a DOS drive C: on a fresh folder,
// and helpers to let ticks pass and to read the sysop's screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/door_session.h"
#include "pc/backend/host.h"
#include "pc/machine.h"
#include "pc/pit.h"
#include "tests/support/host_drive.h"
#include "tests/support/scratch_folder.h"
#include "textmode/screen.h"

namespace door_test {

inline pc::backend::DateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
  pc::backend::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

class DoorPc {
 public:
  explicit DoorPc(pc::backend::DateTime start = at(2026, 12, 21, 14, 0))
      : host_(started(clock_, start), nullptr), m(host_) {
    door::door_reset_state();
    folder_ = tavro::test::make_scratch_folder("door_pc");
    tavro::test::use_host_drive(host_);
    m.dos.set_env("TAVRO_DRIVE_C", folder_);
  }
  ~DoorPc() {
    door::door_reset_state();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  DoorPc(const DoorPc&) = delete;
  DoorPc& operator=(const DoorPc&) = delete;

  // Writes a file into drive C:'s folder.
  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out << bytes;
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  void make_folder(const std::string& name) const { std::filesystem::create_directories(folder_ + "/" + name); }

  // Lets machine time pass until tick number n (counted from the machine's
  // start) has been taken, and no further.
  void run_to_tick(std::uint64_t n) {
    std::uint64_t due = pc::Pit::tick_time_ns(n);
    std::uint64_t now = clock_.now_ns();
    if (due > now) pc::delay(static_cast<unsigned>((due - now + 999'999) / 1'000'000));
    ASSERT_EQ(m.pit.ticks(), n);
  }
  std::uint64_t ticks() const { return m.pit.ticks(); }

  const textmode::Screen& screen() const { return m.video.screen(); }
  // What the program wrote to DOS's standard output and error while no view
  // was up (it goes to the host's standard error).
  const std::string& host_error() const { return host_.error; }
  std::string row(int r) const { return screen().row_text(r); }
  // The row without its trailing blanks.
  std::string text(int r) const {
    std::string s = row(r);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  int cursor_row() const { return screen().cursor_row; }
  int cursor_col() const { return screen().cursor_col; }
  // How often a text shows on the screen, row by row.
  int count(const std::string& needle) const {
    int n = 0;
    for (int r = 0; r < textmode::Screen::kRows; ++r) {
      std::string s = row(r);
      for (auto at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
    }
    return n;
  }

 private:
  static pc::backend::Clock& started(pc::backend::VirtualClock& clock, const pc::backend::DateTime& start) {
    clock.set_start(start);
    return clock;
  }

  // Keeps what would go to the host's standard error.
  class Host : public pc::backend::Host {
   public:
    using pc::backend::Host::Host;
    void write_error(const char* data, std::size_t n) override { error.append(data, n); }
    std::string error;
  };

  pc::backend::VirtualClock clock_;
  Host host_;
  std::string folder_;

 public:
  pc::Machine m;
};

// A local DOOR.SYS (COM0) with the caller's colour and minutes.
inline std::string local_door_sys(int minutes_left = 60, bool graphics = true) {
  const char* lines[] = {"COM0:",    "0", "8",  "1",           "19200",        "Y",
                         "N",        "N", "N",  "DEMO PLAYER", "Anytown, USA", "555-0100",
                         "555-0100", "",  "20", "12",          "12/21/26",     "3600"};
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  out += std::to_string(minutes_left) + "\r\n";
  out += graphics ? "GR\r\n" : "NG\r\n";
  out += "23\r\n";
  return out;
}

}  // namespace door_test
