#pragma once

// How a bar's child keeps its proportions when the bar is resized, without Qt:
// each edge is scaled by the new size over the size recorded with it.

namespace ostrane::toolkit {

struct Edges {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Edges&, const Edges&) = default;
};

// `recorded` scaled from a client of `fromWidth` x `fromHeight` to one of
// `toWidth` x `toHeight`. A recorded dimension of 0 or less leaves that
// direction as it was (there is no proportion to keep).
Edges ScaleEdges(const Edges& recorded, int fromWidth, int fromHeight, int toWidth, int toHeight);

}  // namespace ostrane::toolkit
