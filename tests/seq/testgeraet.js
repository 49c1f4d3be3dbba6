// A tiny device script for the profile reader's tests: a parameter table in the form
// the profile devices use, and a program list.
var PARAMS = [
  {id: "g_folgen", name: "Follow", min: 0, max: 1, init: 1},
  {id: "dichte", name: "Density", min: 0, max: 1, init: 0.5},
  {id: "n1_vel", name: "Velocity 1", min: 1e-10, max: 127, init: 100},
  {id: "corner0", name: "Corner", min: -2, max: 2, init: 0},
  {id: "s1_op", name: "Statement 1", min: 0, max: 7, init: 3},
  {id: "tab\tin", name: "Broken row", min: 0, max: 1, init: 0}
];
var PRESETS = [{name: "Anfang"}, {name: "Mitte"}, {name: "Ende"}];
