// Entry point of the stavefix tool: hands the command line to the driver.
// Everything else lives in the libraries so that tests can run it in-process.
#include "driver/interrupt.hpp"
#include "driver/run.hpp"

int main(int argc, char** argv) {
  stavefix::remove_outputs_on_interrupt();
  return stavefix::run(argc, argv);
}
