// (L)eave: the flight to another city and what may happen on the way (the
// DEA, repairs, a bigger plane, the police at the destination).
#pragma once

void travel();
