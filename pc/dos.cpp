// (stub, being written)
#include "pc/dos.h"
#include "pc/machine.h"
#include <cstdlib>
namespace pc {
struct Dos::OpenFile {};
Dos::Dos(Machine& m) : machine_(m) {}
Dos::~Dos() {}
void Dos::int21(Regs& r) { r.carry = true; r.ax = 1; }
void Dos::int23(Regs&) { terminate(0); }
void Dos::terminate(int code) {
  while (!atexit_.empty()) { auto f = atexit_.back(); atexit_.pop_back(); f(); }
  throw Terminated{code};
}
void Dos::atexit(void (*fn)()) { atexit_.push_back(fn); }
void Dos::set_env(const std::string&, const std::string&) {}
const char* Dos::getenv(const char* name) const { return std::getenv(name); }
long Dos::calendar_time() const { return 0; }
std::string Dos::host_path(const char* p) const { return p; }
int Dos::open_files() const { return 0; }
}  // namespace pc
