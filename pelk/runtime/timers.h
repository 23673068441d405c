// CPU timers of the process and the accumulated time reported by servers.
#pragma once

#include <sys/times.h>

// Process times of the last timer call, in clock ticks.
extern struct tms info;
extern float total_serveur;
// total_serveur before the last add_serveur.
extern float last_serv;

// CPU time of the process (user + system) in seconds.
float delay(void);
// The same in clock ticks.
unsigned ticks(void);
float in_seconds(unsigned t);
// CPU time of the finished child processes in seconds.
float child_delay(void);

void add_serveur(float t);
float delay_serveur(void);
float last_serveur(void);
