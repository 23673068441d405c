// Placeholders of the replay program beside the engine's host hooks (engine/host.h).
#pragma once

extern "C" {
// Stands where the integer runs enter and leave big-integer mode.
void Norq_nop(void);
}

// Called by main before and after the runs; nothing to report.
void process_memory_state();
