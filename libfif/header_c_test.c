/* The public header is C99: it compiles as such, warnings as errors. */
#include "fif/fif.h"

int main(void) {
  fif_fault fault;
  fif_fault_init(&fault);
  return fif_version() == FIF_VERSION_NUMBER && fault.bit == FIF_NO_BIT ? 0 : 1;
}
