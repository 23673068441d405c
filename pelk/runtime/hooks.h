// Hooks that the runtime calls and each server build defines (storage report, channel closing, switch
// of the command input). Both builds' names are declared here so the runtime can call either.
#pragma once

#include <cstdio>

#include "pelk/runtime/boolean.h"

extern "C" {

// Multi-modular build.
int Pelk_int_how_much_BigNum_I(void);
void Pelk_int_how_much_GC(void);
void Pelk_int_close_all_bus(void);
void Pelk_int_switch_buffer(FILE *stream, Boolean interactive, Boolean from_string);
// Nonzero while the server reads its commands from a text.
extern int Pelk_int_read_from_string;

// Single-prime build.
int Pelk_how_much_BigNum_I(void);
void Pelk_how_much_GC(void);
void Pelk_close_all_bus(void);
void Pelk_switch_buffer(FILE *stream, Boolean interactive, Boolean from_string);
extern int Pelk_read_from_string;
}
