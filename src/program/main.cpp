// The program's entry point: the toolkit's standard one, creating Vornelstead.
#include "program/Vornelstead.h"

wxIMPLEMENT_APP(Vornelstead);
