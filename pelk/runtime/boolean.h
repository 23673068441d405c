// Truth type of switch parameters and of the order predicates of the boolean sorts.
#pragma once

typedef int Boolean;
