// The police at the destination: a search, and what the caller does about
// it (bail, a bribe, the chief's favour).
#pragma once

namespace game {

// event_digit is the flight's digit as its character, '0'..'9'.
void police_search(char event_digit);

}  // namespace game
