// The two server builds: PELK_VGF=1 (multi-modular, names Pelk_int_*) and PELK_VGF=0 (single prime,
// names Pelk_*). The server and the Hilbert series are compiled once per build, and the runtime's hooks
// (hooks.h) carry both prefixes, so the build's names are fixed here, below all of them.
#pragma once

#ifndef PELK_VGF
#error "code of a server build is compiled with PELK_VGF=1 (multi-modular) or PELK_VGF=0 (single prime)"
#endif

#define PK_CAT_(a, b) a##b
#define PK_CAT(a, b) PK_CAT_(a, b)
#if PELK_VGF
#define PK_PREFIX Pelk_int_
#define PELK_SERVER_NS pelk_server_vgf
#else
#define PK_PREFIX Pelk_
#define PELK_SERVER_NS pelk_server_gfc
#endif
// PK(read_from_string) is Pelk_int_read_from_string or Pelk_read_from_string.
#define PK(name) PK_CAT(PK_PREFIX, name)
