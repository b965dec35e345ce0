#include "zorv/run.h"

int main(int argc, char** argv) { return zorv::app::Main(argc, argv); }
