// Names of the computation codes of the engine's descriptor, both ways.
#pragma once

// The code's name, "NORQ_???" for a value without one.
const char *maple_protocol_to_string(const int *code);
// The code whose name equals text exactly; 1 (the basis) for any other text.
int string_to_maple_protocol(const char *text);
