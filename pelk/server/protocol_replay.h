// What the text parser needs of the protocol side, and no more: the #read directive of a text source
// stands for the basis that a protocol file leaves behind. The dispatcher provides it.
#pragma once

#include "pelk/runtime/bus.h"
#include "pelk/server/build_face.h"

namespace PELK_SERVER_NS {

// Executes the messages of file up to its MSG_PELK_QUIT and returns the current basis they leave.
Poly_list *replayed_basis(RBUS &file);

} // namespace PELK_SERVER_NS
