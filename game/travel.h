// (L)eave: the flight to another city and what may happen on the way (the
// DEA, repairs, a bigger plane, the police at the destination).
#pragma once

namespace game {

// What a flight leaves the command loop: the game goes on, or it ended (the
// caller was caught in a city where wanted) and the caller plays another.
// A caller who plays no more never comes back from travel.
enum FlightEnd {
  flight_game_goes_on,
  flight_another_game,
};

FlightEnd travel();

}  // namespace game
