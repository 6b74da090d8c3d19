// Entry point of the stavefix tool: hands the command line to the driver.
// Everything else lives in the libraries so that tests can run it in-process.
#include "driver/run.hpp"

int main(int argc, char** argv) { return stavefix::run(argc, argv); }
